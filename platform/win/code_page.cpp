#include "platform/win/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace win {
namespace {

// Length of the well-formed UTF-8 sequence at `s` (a character the target cannot hold), else 1.
size_t Utf8SequenceLength(const char* s, size_t left)
{
    unsigned char lead = static_cast<unsigned char>(s[0]);
    size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 1;
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole text; an input sequence that cannot be converted is skipped by `skip`
    // bytes and `replacement` is written in its place.
    std::string convert(std::string_view in, size_t skip, std::string_view replacement)
    {
        std::string out;
        out.reserve(in.size() * 2);
        char buffer[4096];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, dst - buffer);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut at the end): replace and go on.
            size_t n = std::min(skip, srcLeft);
            if (errno == EILSEQ && skip > 1)
                n = Utf8SequenceLength(src, srcLeft);
            src += n;
            srcLeft -= n;
            out.append(replacement);
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string Cp1250ToUtf8(std::string_view cp1250)
{
    thread_local Converter converter("UTF-8", "CP1250");
    return converter.convert(cp1250, 1, "\xEF\xBF\xBD");
}

std::string Utf8ToCp1250(std::string_view utf8)
{
    thread_local Converter converter("CP1250", "UTF-8");
    return converter.convert(utf8, 4, "?");
}

}  // namespace win
