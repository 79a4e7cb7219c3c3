/*
 * Keeps the user-visible strings in one compile-time table and converts text between UTF-16 and
 * UTF-8. A lookup uses the enum value as the table index and takes the column for the language in
 * s_language, unless the caller names one. The views returned point into string literals, so they
 * stay valid for the whole run, and a later language change does not alter them. formatText fills
 * a pattern's placeholders into a new string. toUtf8 and fromUtf8 go one code point at a time
 * through the helpers here and put U+FFFD where the input is malformed.
 */
#include "Texts.h"

#include <array>
#include <cstdint>

namespace window {

namespace {

// One row of the table. Lookups go by position and never read `text`; it serves the compile-time
// check.
struct Entry {
    UiText text;
    std::u16string_view chinese;
    std::u16string_view english;
};

// In the order of UiText, each entry naming its text so that a missing or misplaced one fails the
// build below.
constexpr std::array<Entry, kUiTextCount> kTable = {{
    {UiText::TrayTip, u"my dog\n单击：显示/隐藏窗口\n右键：弹出菜单",
     u"my dog\nClick: show/hide the window\nRight-click: menu"},
    {UiText::MenuTopmost, u"总在最前", u"Always on Top"},
    {UiText::MenuContact, u"联系作者", u"Contact the Author"},
    {UiText::MenuHelp, u"帮助", u"Help"},
    {UiText::MenuExit, u"退出", u"Exit"},
    {UiText::MenuShowHide, u"显示/隐藏", u"Show/Hide"},
    {UiText::AboutNameLine, u"Mimbly，1.0 版", u"Mimbly, version 1.0"},
    {UiText::AboutCreditLine, u"由 Tumbo 开发者制作", u"By the Tumbo developers"},
    {UiText::AboutUsage,
     u"把gif图片放到当前目录下即可显示\n"
     u"左键单击：拖动\n"
     u"左键双击：切换图片\n"
     u"右键单击：弹出菜单\n"
     u"左键单击托盘图标：显示/隐藏\n"
     u"右键单击托盘图标：弹出菜单",
     u"Drop GIFs in the current folder\n"
     u"Left button: drag\n"
     u"Double-click: next picture\n"
     u"Right-click: menu\n"
     u"Tray click: show/hide\n"
     u"Tray right-click: menu"},
    {UiText::AboutUsageInFolder,
     u"把gif图片放到以下文件夹即可显示：\n"
     u"%1\n"
     u"左键单击：拖动\n"
     u"左键双击：切换图片\n"
     u"右键单击：弹出菜单\n"
     u"左键单击托盘图标：显示/隐藏\n"
     u"右键单击托盘图标：弹出菜单",
     u"Drop GIFs in this folder:\n"
     u"%1\n"
     u"Left button: drag\n"
     u"Double-click: next picture\n"
     u"Right-click: menu\n"
     u"Tray click: show/hide\n"
     u"Tray right-click: menu"},
    {UiText::AboutButton, u"确定", u"OK"},
    {UiText::CannotOpenLine, u"tumbo: 无法打开“%1”：%2\n", u"tumbo: cannot open '%1': %2\n"},
    {UiText::RecordNotOursLine,
     u"tumbo: “config.ini”不是本程序的位置记录，未改动它，位置和图片不会保存\n",
     u"tumbo: 'config.ini' is not this program's position record and is left as it is; the "
     u"position and picture are not kept\n"},
    {UiText::ReasonDamaged, u"图片已损坏", u"damaged picture"},
    {UiText::ReasonInvalidRequest, u"无效的请求", u"invalid request"},
    {UiText::ReasonOutOfMemory, u"图片太大，内存不够", u"too large for memory"},
    {UiText::ReasonStopped, u"已停止", u"stopped"},
    {UiText::ReasonNoSuchFile, u"没有这个文件", u"no such file"},
    {UiText::ReasonFileTooLarge, u"文件太大", u"file too large"},
    {UiText::ReasonCannotRead, u"无法读取", u"cannot be read"},
    {UiText::ReasonNotAPicture, u"不是图片", u"not a picture"},
    {UiText::ReasonNoProperty, u"没有这项属性", u"no such property"},
    {UiText::ReasonUnknown, u"未知错误", u"unknown error"},
    {UiText::Usage,
     u"用法：tumbo [--mascot-folder] [--help | --version]\n"
     u"桌面宠物。在一个总在最前、形状随图片而变的窗口中播放当前目录里的 GIF 图片：\n"
     u"左键拖动，双击换下一张图片，右键打开菜单。位置和图片记在 ./config.ini 中。\n"
     u"\n"
     u"  --mascot-folder  改为在 %1 中播放；\n"
     u"                   文件夹里没有 GIF 时（例如第一次启动）会建好它并放入自带的图片\n",
     u"Usage: tumbo [--mascot-folder] [--help | --version]\n"
     u"A desktop mascot. Plays the GIF pictures of the current directory in a shaped window\n"
     u"that stays on top: drag it with the left button, double-click for the next picture,\n"
     u"right-click for the menu. Position and picture are kept in ./config.ini.\n"
     u"\n"
     u"  --mascot-folder  play in %1 instead; it is made,\n"
     u"                   with the bundled sample, when it holds no GIF (as on the first start)\n"},
    {UiText::UnknownArgumentLine, u"tumbo: 未知的参数“%1”\n", u"tumbo: unknown argument '%1'\n"},
    {UiText::NoDisplaySetLine, u"tumbo: 无法连接 X 显示：没有设置 DISPLAY\n",
     u"tumbo: cannot connect to the X display: DISPLAY is not set\n"},
    {UiText::DisplayRefusedLine, u"tumbo: 无法连接 X 显示“%1”\n",
     u"tumbo: cannot connect to the X display '%1'\n"},
    {UiText::DisplayNoScreenLine, u"tumbo: 无法在 X 显示“%1”上绘制：没有这个屏幕\n",
     u"tumbo: cannot draw on the X display '%1': it has no such screen\n"},
    {UiText::DisplayFewColoursLine,
     u"tumbo: 无法在 X 显示“%1”上绘制：屏幕只有 %2 位颜色，桌面宠物需要 15 位以上的真彩色\n",
     u"tumbo: cannot draw on the X display '%1': its screen shows %2-bit colour; the mascot "
     u"needs true colour of 15 bits or more\n"},
    {UiText::DisplayNoTrueColourLine,
     u"tumbo: 无法在 X 显示“%1”上绘制：屏幕没有真彩色视觉，桌面宠物需要它\n",
     u"tumbo: cannot draw on the X display '%1': its screen has no true-colour visual; the "
     u"mascot needs one\n"},
    {UiText::MascotFolderNoneLine, u"tumbo: 宠物文件夹：系统没有给出用户数据文件夹\n",
     u"tumbo: mascot folder: the system names no folder for the user's data\n"},
    {UiText::MascotFolderCreateLine, u"tumbo: 宠物文件夹：无法建立 %1\n",
     u"tumbo: mascot folder: cannot create %1\n"},
    {UiText::MascotFolderSampleLine, u"tumbo: 宠物文件夹：无法把自带的图片复制到 %1\n",
     u"tumbo: mascot folder: cannot copy the sample into %1\n"},
    {UiText::MascotFolderEnterLine, u"tumbo: 宠物文件夹：无法进入 %1\n",
     u"tumbo: mascot folder: cannot enter %1\n"},
    {UiText::WindowsRefusedLine, u"tumbo: 窗口系统不让本程序建立窗口（%1）\n",
     u"tumbo: the window system refused the program its windows (%1)\n"},
    {UiText::FailureTitle, u"Tumbo 无法运行", u"Tumbo cannot run"},
}};

// The placeholders %1 ... %9 that `text` holds, one bit each.
constexpr unsigned placeholders(std::u16string_view text)
{
    // %1 sets bit 0 and %9 bit 8, so a pattern with %1 and %2 gives 3 in whichever order they
    // stand. Translations may therefore reorder or repeat a placeholder.
    unsigned found = 0;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
            found |= 1U << (text[i + 1] - u'1');
    }
    return found;
}

// A translation that dropped an argument would print the message without the picture's name.
constexpr bool everyTextIsInPlaceAndTranslated()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const Entry &entry = kTable[i];
        // Rows left out at the end of the table are zero-filled: their `text` is value 0 and their
        // views are empty, so they fail here too.
        if (static_cast<std::size_t>(entry.text) != i || entry.chinese.empty() ||
            entry.english.empty() || placeholders(entry.chinese) != placeholders(entry.english))
            return false;
    }
    return true;
}

static_assert(everyTextIsInPlaceAndTranslated(),
              "every text needs its entry, in the order of UiText, with Chinese and English "
              "that take the same arguments");

// A plain variable without locking, so it has to be set before other threads look up texts.
UiLanguage s_language = UiLanguage::Chinese;

// Fits in one UTF-16 unit, which lets fromUtf8 push it directly.
constexpr char16_t kReplacement = u'\uFFFD';

// First half of a pair, carrying the upper ten bits; the low surrogate carries the lower ten.
bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Does not check `code`: toUtf8 replaces lone surrogates before calling. U+4E2D takes the
// three-byte branch and gives E4 B8 AD.
void appendUtf8(std::string &out, char32_t code)
{
    const auto byte = [&out](char32_t value) {
        out.push_back(static_cast<char>(value));
    };
    // One, two and three bytes have room for 7, 11 and 16 bits, hence the limits 0x80, 0x800 and
    // 0x10000. The first matching branch gives the shortest form, the only one UTF-8 allows.
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string &out, char32_t code)
{
    // Below 0x10000 the code is its own unit. Above, the 20 bits left after subtracting 0x10000
    // are split in two: U+1F600 leaves 0xF600, which gives D83D and DE00.
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
}

// The code point of the well-formed UTF-8 sequence at the start of `bytes` and its length, or
// length 0 when it is malformed: overlong, a surrogate, beyond U+10FFFF or cut short.
struct Decoded {
    // Meaningful only when `length` is not 0.
    char32_t code;
    std::size_t length;
};

// `bytes` must not be empty, as the lead byte is read before any size check; the loop in fromUtf8
// ensures that.
Decoded decodeUtf8(std::string_view bytes)
{
    const auto at = [&bytes](std::size_t i) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the range tests
        // below without this cast.
        return static_cast<std::uint8_t>(bytes[i]);
    };
    const std::uint8_t lead = at(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    // C0 and C1 could only begin overlong forms and F5 upwards only codes beyond U+10FFFF, so they
    // fall to the last branch together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // The mask removes the bits that mark the length and keeps the payload. `smallest` is the
        // lowest code that needs this many bytes.
        code = lead & 0x1FU;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
        smallest = 0x10000;
    } else {
        return {0, 0};
    }
    // Must come before the loop, which reads up to `length` bytes.
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0U) != 0x80)
            return {0, 0};
        // For E4 B8 AD the code grows from 0x4 to 0x138 to 0x4E2D.
        code = (code << 6) | (at(i) & 0x3FU);
    }
    // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below 0x800; ED A0 80
    // to the surrogate D800; F4 90 80 80 to 0x110000.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

} // namespace

void setUiLanguage(UiLanguage language)
{
    s_language = language;
}

std::u16string_view uiText(UiText text)
{
    return uiText(text, s_language);
}

std::u16string_view reasonText(image::ImageStatus status)
{
    // There is no default label, so compilers that warn about unhandled enum values can point at a
    // newly added status. Ok, which is no failure, and values outside the enum end at the unknown
    // reason.
    switch (status) {
    case image::ImageStatus::GenericError:
        return uiText(UiText::ReasonDamaged);
    case image::ImageStatus::InvalidParameter:
        return uiText(UiText::ReasonInvalidRequest);
    case image::ImageStatus::OutOfMemory:
        return uiText(UiText::ReasonOutOfMemory);
    case image::ImageStatus::Aborted:
        return uiText(UiText::ReasonStopped);
    case image::ImageStatus::FileNotFound:
        return uiText(UiText::ReasonNoSuchFile);
    case image::ImageStatus::ValueOverflow:
        return uiText(UiText::ReasonFileTooLarge);
    case image::ImageStatus::AccessDenied:
        return uiText(UiText::ReasonCannotRead);
    case image::ImageStatus::UnknownImageFormat:
        return uiText(UiText::ReasonNotAPicture);
    case image::ImageStatus::PropertyNotFound:
        return uiText(UiText::ReasonNoProperty);
    case image::ImageStatus::Ok:
        break;
    }
    return uiText(UiText::ReasonUnknown);
}

std::u16string_view uiText(UiText text, UiLanguage language)
{
    // The index is not checked, so `text` must be a real entry, never Count.
    const Entry &entry = kTable[static_cast<std::size_t>(text)];
    // Any value other than English selects Chinese.
    return language == UiLanguage::English ? entry.english : entry.chinese;
}

std::u16string formatText(std::u16string_view pattern,
                          std::initializer_list<std::u16string_view> arguments)
{
    std::u16string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The bound is tested before the next unit is read, so a % at the very end is copied as it
        // is. Just one digit counts: %10 is %1 followed by a 0.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' &&
            pattern[i + 1] <= u'9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - u'1');
            // With a single argument, %2 has index 1 and fails this test; the % is then copied
            // below and the 2 on the next round.
            if (index < arguments.size()) {
                out += arguments.begin()[index];
                // Steps over the digit; the loop's own increment steps over the %.
                ++i;
                continue;
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    // Enough for the worst case: a lone unit needs at most three bytes, and a surrogate pair four
    // for its two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // The full pair is tested first, so the next branch sees only halves without a partner,
        // including a high one at the end of the text.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00U));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // Consumes this unit alone, so whatever follows a lone high surrogate is still
            // converted on its own.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view bytes)
{
    std::u16string out;
    // An upper bound, as no sequence yields more units than it has bytes: four bytes make two
    // units, and a malformed byte makes one.
    out.reserve(bytes.size());
    // Both branches remove at least one byte, so the loop ends.
    while (!bytes.empty()) {
        const Decoded decoded = decodeUtf8(bytes);
        if (decoded.length == 0) {
            out.push_back(kReplacement);
            // Dropping a single byte lets decoding pick up at the next valid character: E4 B8 41
            // becomes two U+FFFD and then the letter A.
            bytes.remove_prefix(1);
        } else {
            appendUtf16(out, decoded.code);
            bytes.remove_prefix(decoded.length);
        }
    }
    return out;
}

} // namespace window
