#include "platform/Forms.h"
#include "shell/fMainform.h"

int main(int, char* argv[])
{
    TApplication application(argv[0]);
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
