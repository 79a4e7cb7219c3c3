#include "Texts.h"

#include <array>
#include <cstdint>

namespace {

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
}};

// The placeholders %1 ... %9 that `text` holds, one bit each.
constexpr unsigned placeholders(std::u16string_view text)
{
    unsigned found = 0;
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
        if (static_cast<std::size_t>(entry.text) != i || entry.chinese.empty() ||
            entry.english.empty() || placeholders(entry.chinese) != placeholders(entry.english))
            return false;
    }
    return true;
}

static_assert(everyTextIsInPlaceAndTranslated(),
              "every text needs its entry, in the order of UiText, with Chinese and English "
              "that take the same arguments");

UiLanguage s_language = UiLanguage::Chinese;

constexpr char16_t kReplacement = u'\uFFFD';

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string &out, char32_t code)
{
    const auto byte = [&out](char32_t value) {
        out.push_back(static_cast<char>(value));
    };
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
    char32_t code;
    std::size_t length;
};

Decoded decodeUtf8(std::string_view bytes)
{
    const auto at = [&bytes](std::size_t i) {
        return static_cast<std::uint8_t>(bytes[i]);
    };
    const std::uint8_t lead = at(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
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
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0U) != 0x80)
            return {0, 0};
        code = (code << 6) | (at(i) & 0x3FU);
    }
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

std::u16string_view uiText(UiText text, UiLanguage language)
{
    const Entry &entry = kTable[static_cast<std::size_t>(text)];
    return language == UiLanguage::English ? entry.english : entry.chinese;
}

std::u16string formatText(std::u16string_view pattern,
                          std::initializer_list<std::u16string_view> arguments)
{
    std::u16string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' &&
            pattern[i + 1] <= u'9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - u'1');
            if (index < arguments.size()) {
                out += arguments.begin()[index];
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
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00U));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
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
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded decoded = decodeUtf8(bytes);
        if (decoded.length == 0) {
            out.push_back(kReplacement);
            bytes.remove_prefix(1);
        } else {
            appendUtf16(out, decoded.code);
            bytes.remove_prefix(decoded.length);
        }
    }
    return out;
}
