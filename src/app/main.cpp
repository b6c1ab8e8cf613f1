#include "app/Application.h"

int main()
{
    app::Application_t application;
    return application.Run();
}
