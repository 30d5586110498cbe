// application.h: the program's single application object; the platform's entry point runs it.
#pragma once

namespace pictavo {

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Current();

  // Start-up; false ends the program at once, without a message loop.
  virtual bool InitInstance() { return true; }
};

// Registers the window classes of the common controls (the progress bar among them).
void InitCommonControlsForDialogs();

}  // namespace pictavo
