#pragma once

// A stream buffer that writes to a file descriptor and remembers the first failure, so that a
// program can tell that what it printed was lost (a full disk, a closed pipe, a closed standard
// output) instead of reporting success.

#include <array>
#include <streambuf>

namespace platform {

class DescriptorOutput final : public std::streambuf {
public:
    // Writes to `fd`; with `closed`, every write fails with EBADF (the descriptor stands in for
    // a stream that was closed when the program started).
    explicit DescriptorOutput(int fd, bool closed = false);
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;
    ~DescriptorOutput() override;

    // Writes out what is buffered; the errno of the first failed write so far, or 0.
    [[nodiscard]] int Finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool Drain();
    bool WriteOut(const char* data, std::size_t size);

    int fd_;
    bool closed_;
    int error_ = 0;
    std::array<char, 8192> buffer_{};
};

} // namespace platform
