#include <cstdio>

int main()
{
    std::fputs("usage: pendrel <scan|status|connect|session> [options]\n", stderr);
    return 2;
}
