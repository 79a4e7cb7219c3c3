#include "platform/Translation.h"

#include "ChosenLanguage.h"
#include "window/CAboutDlg.h"
#include "window/Texts.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>

namespace window {

namespace {

platform::EnvironmentLookup environment(const std::map<std::string, std::string> &values)
{
    // The lambda keeps its own copy of the map, so the pointers it returns point into that copy
    // and not into the caller's map. An unset name gives null, as getenv() does.
    return [values](const char *name) -> const char * {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

// Han characters, CJK punctuation and full-width forms: what an English text left untranslated
// would still hold.
bool holdsChinese(std::u16string_view text)
{
    // The curly quotes lie outside both ranges and are therefore tested by themselves. Surrogates
    // match neither range, so a character beyond U+FFFF does not count as Chinese here.
    for (const char16_t unit : text) {
        if ((unit >= 0x3000 && unit <= 0x9FFF) || (unit >= 0xFF00 && unit <= 0xFFEF) ||
            unit == u'“' || unit == u'”')
            return true;
    }
    return false;
}

} // namespace

TEST(UiLanguage, EnglishOnlyWhenTheUserReadsEnglish)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        bool english;
    };
    // The rows fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, with Chinese as the result when
    // nothing decides for English. LANGUAGE is a list: "de:en_GB" passes over German and settles
    // on English, "zh_CN:en" stops at Chinese, and "de:fr" names nothing usable, so LANG decides.
    const Case cases[] = {
        {"nothing set", {}, false},
        {"C locale", {{"LANG", "C"}}, false},
        {"C.UTF-8 locale", {{"LANG", "C.UTF-8"}}, false},
        {"POSIX locale", {{"LC_ALL", "POSIX"}}, false},
        {"English LANG", {{"LANG", "en_GB.UTF-8"}}, true},
        {"Chinese LANG", {{"LANG", "zh_CN.UTF-8"}}, false},
        {"German LANG", {{"LANG", "de_DE.UTF-8"}}, false},
        {"LC_MESSAGES over LANG", {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, true},
        {"LC_ALL over LC_MESSAGES", {{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "zh_TW"}}, false},
        {"LANGUAGE over the locale", {{"LANGUAGE", "en"}, {"LANG", "zh_CN.UTF-8"}}, true},
        {"LANGUAGE Chinese first", {{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, false},
        {"LANGUAGE skips what it has no texts for", {{"LANGUAGE", "de:en_GB"}}, true},
        {"LANGUAGE without a known language", {{"LANGUAGE", "de:fr"}, {"LANG", "en_US"}}, true},
        {"empty LANGUAGE", {{"LANGUAGE", ""}, {"LANG", "en_US"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::userReadsEnglish(environment(c.env)), c.english);
    }
}

TEST(UiTexts, EveryTextHasItsChineseOriginalAndAnEnglishTranslation)
{
    for (std::size_t i = 0; i < kUiTextCount; ++i) {
        SCOPED_TRACE(i);
        // The cast relies on the UiText values running from 0 without gaps up to kUiTextCount.
        const auto text = static_cast<UiText>(i);
        const std::u16string_view chinese = uiText(text, UiLanguage::Chinese);
        const std::u16string_view english = uiText(text, UiLanguage::English);
        EXPECT_TRUE(holdsChinese(chinese));
        // An empty text would pass the holdsChinese() check below, so it is ruled out separately.
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(holdsChinese(english));
    }
}

TEST(UiTexts, TheChosenLanguageGivesTheAboutBoxAndMenuTexts)
{
    struct Case {
        UiLanguage language;
        std::u16string_view nameLine, creditLine, usageStart, button, exit, trayTip;
    };
    const Case cases[] = {
        {UiLanguage::Chinese, u"Mimbly，1.0 版", u"由 Tumbo 开发者制作",
         u"把gif图片放到当前目录下即可显示\n左键单击：拖动\n", u"确定", u"退出",
         u"my dog\n单击：显示/隐藏窗口\n右键：弹出菜单"},
        {UiLanguage::English, u"Mimbly, version 1.0", u"By the Tumbo developers",
         u"Drop GIFs in the current folder\nLeft button: drag\n", u"OK", u"Exit",
         u"my dog\nClick: show/hide the window\nRight-click: menu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language == UiLanguage::English ? "English" : "Chinese");
        // Neither the dialog nor the one-argument uiText() is told a language, so this object has
        // to stay alive while they are used.
        const ChosenLanguage chosen(c.language);
        const platform::AboutBoxContent about = CAboutDlg().content();
        EXPECT_EQ(about.caption, u"Mimbly1.0");
        EXPECT_EQ(about.nameLine, c.nameLine);
        EXPECT_EQ(about.creditLine, c.creditLine);
        EXPECT_TRUE(about.usageText.starts_with(c.usageStart)) << about.usageText.size();
        // Only the start of the text is compared above; the count of line ends covers the rest.
        // Naming a folder adds one line, which makes 6 below.
        EXPECT_EQ(std::count(about.usageText.begin(), about.usageText.end(), u'\n'), 5);
        EXPECT_EQ(about.buttonLabel, c.button);
        EXPECT_EQ(uiText(UiText::MenuExit), c.exit);
        EXPECT_EQ(uiText(UiText::TrayTip), c.trayTip);
        // Where the program plays its own folder, the box names it on a line of its own.
        const std::u16string inFolder =
            CAboutDlg(u"/home/u/.local/share/tumbo").content().usageText;
        EXPECT_NE(inFolder.find(u"\n/home/u/.local/share/tumbo\n"), std::u16string::npos);
        EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), u'\n'), 6);
    }
}

TEST(UiTexts, TheLineForAPictureThatCannotBeOpenedIsUtf8InEitherLanguage)
{
    struct Case {
        UiLanguage language;
        std::string_view line;
    };
    const Case cases[] = {
        {UiLanguage::Chinese, "tumbo: 无法打开“小狗.gif”：not a picture\n"},
        {UiLanguage::English, "tumbo: cannot open '小狗.gif': not a picture\n"},
    };
    for (const Case &c : cases) {
        const std::u16string line = formatText(uiText(UiText::CannotOpenLine, c.language),
                                               {u"小狗.gif", fromUtf8("not a picture")});
        EXPECT_EQ(toUtf8(line), c.line);
    }
}

TEST(UiTexts, FormattingReplacesEachNumberedPlaceholderOnce)
{
    struct Case {
        std::u16string_view pattern;
        std::u16string_view expected;
    };
    // Just one digit is read after the percent sign, so "%10" is "%1" followed by a 0 and gives
    // "a0". With two arguments, "%0" and "%3" match nothing and stay as written, as does a percent
    // sign without a digit.
    const Case cases[] = {
        {u"%1: %2", u"a: b"},    {u"%2 before %1", u"b before a"}, {u"%1%1", u"aa"},
        {u"100% %1", u"100% a"}, {u"%3 stays", u"%3 stays"},       {u"ends in %", u"ends in %"},
        {u"%0 %10", u"%0 a0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatText(c.pattern, {u"a", u"b"}), c.expected) << toUtf8(c.pattern);
    // An argument is not read again for placeholders.
    EXPECT_EQ(formatText(u"%1 %2", {u"%2", u"x"}), u"%2 x");
}

TEST(UiTexts, Utf8ConversionKeepsEveryCharacterAndReplacesMalformedInput)
{
    // One character for each UTF-8 length from 1 to 4 bytes; the 4-byte one is a surrogate pair in
    // UTF-16. U+FFFF is a noncharacter but still valid, so it must survive.
    const std::u16string every = u"a\u00E9\u72D7\U0001F436\uFFFF";
    const std::string everyBytes = "a\xC3\xA9\xE7\x8B\x97\xF0\x9F\x90\xB6\xEF\xBF\xBF";
    EXPECT_EQ(toUtf8(every), everyBytes);
    EXPECT_EQ(fromUtf8(everyBytes), every);

    struct Case {
        const char *what;
        std::string_view bytes;
        std::u16string_view text;
    };
    // Each malformed byte gives its own U+FFFD: the encoded surrogate has three bytes and gives
    // three, and the cut-short E7 8B gives two although it begins a valid sequence.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short", "\xE7\x8B", u"\uFFFD\uFFFD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fromUtf8(c.bytes), c.text) << c.what;
    // A high surrogate without its partner becomes U+FFFD (EF BF BD) and must not swallow the y
    // after it.
    EXPECT_EQ(toUtf8(std::u16string{u'x', static_cast<char16_t>(0xD800), u'y',
                                    static_cast<char16_t>(0xDC00)}),
              "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

} // namespace window
