#include "processexit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

void leaveProcess(int code)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check(); // it would have run after main returned
#endif
    std::fflush(nullptr);
    std::_Exit(code);
}
