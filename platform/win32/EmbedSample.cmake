# Writes `output`, a C++ source that defines platform::kBundledSample (see BundledSample.h) with
# the bytes of `input`; an unchanged source is not touched, so it is not compiled again.
function(tumbo_embed_sample input output)
    file(READ ${input} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 12 row)
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    file(CONFIGURE OUTPUT ${output} CONTENT "// Made from res/sample/mimbly.gif when the build is configured.
#include \"BundledSample.h\"

namespace platform {
namespace {

const std::uint8_t kBytes[${size}] = {
    ${bytes}
};

} // namespace

const std::span<const std::uint8_t> kBundledSample(kBytes);

} // namespace platform
" @ONLY)
endfunction()
