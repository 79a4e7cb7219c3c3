#include "platform/Translation.h"

#include "window/CAboutDlg.h"
#include "window/CTumboDlg.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

platform::EnvironmentLookup environment(const std::map<std::string, std::string> &values)
{
    return [values](const char *name) -> const char * {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

} // namespace

TEST(UiLanguage, EnglishOnlyWhenTheUserReadsEnglish)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        bool english;
    };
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

// The only test of this program that installs the translation: it changes every text of the
// process from then on.
TEST(UiLanguage, TheEnglishTranslationCoversMenusAndAboutBox)
{
    ASSERT_TRUE(platform::useEnglishTexts());
    const platform::AboutBoxContent about = CAboutDlg::content();
    EXPECT_EQ(about.nameLine, u"Mimbly, version 1.0");
    EXPECT_EQ(about.buttonLabel, u"OK");
    EXPECT_EQ(about.usageText.substr(0, 31), u"Drop GIFs in the current folder");
    EXPECT_EQ(about.caption, u"Mimbly1.0");
    EXPECT_EQ(CTumboDlg::tr("退出"), QStringLiteral("Exit"));
    EXPECT_EQ(CTumboDlg::tr("显示/隐藏"), QStringLiteral("Show/Hide"));
}
