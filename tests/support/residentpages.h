#pragma once

// Whether the page that holds an address is in this process's memory now, as
// Linux's page map tells it (one 64-bit entry per page, bit 63 set when the
// page is present); nothing where the map cannot be read.

#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

inline std::optional<bool> pageIsResident(const void *address)
{
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0)
        return std::nullopt;
    const auto page = reinterpret_cast<std::uintptr_t>(address) / std::uintptr_t(sysconf(_SC_PAGESIZE));
    std::uint64_t entry = 0;
    const bool read = ::pread(map, &entry, sizeof entry, off_t(page * sizeof entry)) == ssize_t(sizeof entry);
    ::close(map);
    if (!read)
        return std::nullopt;
    return (entry >> 63) & 1U;
}

} // namespace testsupport
