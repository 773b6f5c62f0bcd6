// Build step: writes the command listing of the application part to the file named by argv[1].
extern "C" int brevantinvoice_app_write_commands(const char* file);

int main(int argc, char** argv)
{
    return argc == 2 ? brevantinvoice_app_write_commands(argv[1]) : 2;
}
