#pragma once

#include "window/Texts.h"

namespace window {

// The language of every text while it lives; the texts are Chinese again after it.
class ChosenLanguage {
public:
    explicit ChosenLanguage(UiLanguage language) { setUiLanguage(language); }
    ~ChosenLanguage() { setUiLanguage(UiLanguage::Chinese); }
    ChosenLanguage(const ChosenLanguage &) = delete;
    ChosenLanguage &operator=(const ChosenLanguage &) = delete;
};

} // namespace window
