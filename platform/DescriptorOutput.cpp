/*
 * Gathers bytes in a buffer that goes to the descriptor when it fills, on a flush, in Finish and
 * on destruction. The first failure's errno stays, and later write-outs fail without trying the
 * descriptor again.
 */
#include "DescriptorOutput.h"

#include "UniqueFd.h"

#include <cerrno>

namespace platform {

DescriptorOutput::DescriptorOutput(int fd, bool closed)
    : fd_(fd)
    , closed_(closed) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() {
    // The result is dropped here; a caller that needs it calls Finish first.
    Drain();
}

int DescriptorOutput::Finish() {
    Drain();
    return error_;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!Drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize size) {
    if (size <= epptr() - pptr()) {
        traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
        pbump(static_cast<int>(size));
        return size;
    }
    // A block too big for the space left goes out directly, after the buffered bytes so that the
    // order holds.
    if (!Drain() || !WriteOut(data, static_cast<std::size_t>(size)))
        return 0;
    return size;
}

int DescriptorOutput::sync() {
    return Drain() ? 0 : -1;
}

bool DescriptorOutput::Drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // Resets the pointers but not the bytes, which WriteOut still reads; after a failure they are
    // not retried.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return pending == 0 ? error_ == 0 : WriteOut(buffer_.data(), pending);
}

bool DescriptorOutput::WriteOut(const char* data, std::size_t size) {
    if (error_ != 0)
        return false;
    if (closed_) {
        error_ = EBADF;
        return false;
    }
    if (!WriteFully(fd_, data, size)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

} // namespace platform
