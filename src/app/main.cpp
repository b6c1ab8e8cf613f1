#include "app/Application.h"

int main(int argc, char** argv)
{
    app::Application_t application(argc, argv);
    return application.Run();
}
