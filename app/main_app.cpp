// main_app.cpp: the application object: runs the main window once and ends.
#include <memory>

#include "app/main_dialog.h"
#include "platform/application.h"

namespace pictavo {

class MainApp : public Application {
 public:
  bool InitInstance() override {
    InitCommonControlsForDialogs();
    Application::InitInstance();
    auto dialog = std::make_unique<MainDialog>(MakeQorvaTerminalLibrary(kSettingsFileName));
    dialog->DoModal();
    // The dialog is gone; false ends the program without a message loop of its own.
    return false;
  }
};

MainApp theApp;

}  // namespace pictavo
