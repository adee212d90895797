// The shell's English texts, the keys of every string table, and which of them every
// table keeps in English (the link and protection commands' prompts and tool tips).
#pragma once

#include <string>
#include <vector>

struct ShellText {
    std::string english;
    bool keptEnglish; // the same text in every table
};

inline const std::vector<ShellText>& ShellTexts() {
    static const std::vector<ShellText> texts = {
        {"Flash on error occurs", true},
        {"Flash Error", true},
        {"Flash on normal mode", true},
        {"Flash normal", true},
        {"Starts or stops the protection mode", true},
        {"Protection mode", true},
        {"Select COM1 port", true},
        {"Select COM1", true},
        {"Select COM2 port", true},
        {"Select COM2", true},
        {"Choose the serial device for COM1 and COM2", true},
        {"Set Baud rate to 9600 bps", true},
        {"9600 bps", true},
        {"Set Baud rate to 2400 bps", true},
        {"2400 bps", true},
        {"Set Baud rate to 1200 bps", true},
        {"1200 bps", true},
        {"Opens an existing document", false},
        {"Open", false},
        {"Quits the application; prompts to save documents", false},
        {"displays the program information and copyright", false},
        {"about", false},
        {"Vennix", false},
        {"Ready", false},
        {"Resize window", false},
        {"Move window", false},
        {"Minimize window ", false},
        {"Maximize window", false},
        {"Switch to next window", false},
        {"Switch to previous window", false},
        {"Close current window and indicating save file", false},
        {"Restore window", false},
        {"Call task list", false},
    };
    return texts;
}
