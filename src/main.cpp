// Quillforge: the window arrives with the application shell; until then the
// program only says so.
#include <cstdio>

int main()
{
    std::puts("Quillforge: the program has no window yet.");
    return 0;
}
