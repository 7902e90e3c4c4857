#include "JobBasics.h"

#include "DescriptorLimit.h"
#include "PlainTranslation.h"
#include "ProcessResources.h"

#include <algorithm>

namespace orvalo {

namespace {

// Kept for what the run opens besides its jobs (the standard streams, tables, a database).
constexpr std::size_t SpareDescriptors = 32;
// Kept for what the run maps besides its jobs (the reports, the tables, the libraries' own).
constexpr std::size_t SpareBytes = std::size_t{64} << 20;

std::size_t Fit(std::size_t have, std::size_t spare, std::size_t each) {
    if (each == 0)
        return static_cast<std::size_t>(-1);
    return std::max<std::size_t>(have > spare ? (have - spare) / each : 1, 1);
}

} // namespace

unsigned JobCount(unsigned asked, std::size_t files, std::size_t descriptorsPerJob,
                  std::size_t bytesPerJob) {
    const unsigned processors = platform::UsableProcessors();
    const std::size_t byDescriptors =
        Fit(platform::FreeDescriptors(), SpareDescriptors, descriptorsPerJob);
    const std::size_t byAddressSpace =
        Fit(platform::AddressSpaceLeft(), SpareBytes, platform::ThreadAddressSpace() + bytesPerJob);
    const std::size_t byMemory = Fit(platform::AvailableMemory(), SpareBytes, bytesPerJob);
    return static_cast<unsigned>(
        std::min({static_cast<std::size_t>(asked != 0 ? asked : processors),
                  std::max<std::size_t>(files, 1), byDescriptors, byAddressSpace, byMemory}));
}

std::string OutOfMemoryText() {
    return platform::Tr("Reports", "не хватило памяти");
}

} // namespace orvalo
