#include "JobBasics.h"

#include "DescriptorLimit.h"

#include <algorithm>
#include <thread>

namespace orvalo {

namespace {

// Kept for what the run opens besides its jobs (the standard streams, tables, a database).
constexpr std::size_t SpareDescriptors = 32;

} // namespace

unsigned JobCount(unsigned asked, std::size_t files, std::size_t descriptorsPerJob) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t free = platform::FreeDescriptors();
    const std::size_t fit = std::max<std::size_t>(
        free > SpareDescriptors ? (free - SpareDescriptors) / descriptorsPerJob : 1, 1);
    return static_cast<unsigned>(
        std::min({static_cast<std::size_t>(asked != 0 ? asked : processors),
                  std::max<std::size_t>(files, 1), fit}));
}

} // namespace orvalo
