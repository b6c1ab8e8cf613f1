#pragma once
// The user interface the wizard runs in. The program's main installs one before the application
// runs; a build without it has no wizard.

namespace app {

class Application_t;

class UserInterface_t {
public:
    virtual ~UserInterface_t() = default;
    // Makes the toolkit's application and installs its views, before start-up may show a message
    // in wizard mode. False when the user interface cannot run here (no display): it has said why.
    virtual bool Start() = 0;
    // The wizard frame, modally, until the user closes it. A failure of one of its handlers ends
    // the run and comes out of here.
    virtual void RunWizard(Application_t& application) = 0;
};

// Returns the previous one; null is none.
UserInterface_t* SetUserInterface(UserInterface_t* userInterface);
UserInterface_t* GetUserInterface();

} // namespace app
