// application.cpp: the Windows entry point and the single application object it runs.
#include "platform/application.h"

#include <windows.h>
#include <commctrl.h>

namespace pictavo {

namespace {
Application* current = nullptr;
}

Application::Application() { current = this; }
Application::~Application() {
  if (current == this) current = nullptr;
}
Application* Application::Current() { return current; }

void InitCommonControlsForDialogs() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

}  // namespace pictavo

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  pictavo::Application* app = pictavo::Application::Current();
  if (app == nullptr) return 1;
  app->InitInstance();
  return 0;
}
