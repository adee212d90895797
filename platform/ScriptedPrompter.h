// A prompter for tests: records every message and answers questions from a script.
// OnShow runs while the box is "open", before the answer is returned; tests use it
// to let timers fire inside the box's nested loop, as they do on the desktop.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class ScriptedPrompter : public Prompter {
  public:
    struct Message {
        std::string text;
        unsigned type;
        std::string details = {}; // the reason given with it, if any
        bool operator==(const Message&) const = default;
    };

    int Show(const std::string& text, unsigned type) override {
        return ShowDetailed(text, type, {});
    }
    int ShowDetailed(const std::string& text, unsigned type, const std::string& details) override {
        m_messages.push_back({text, type, details});
        if (m_onShow)
            m_onShow(m_messages.back());
        if ((type & MB_TYPEMASK) != MB_OKCANCEL)
            return IDOK;
        if (m_answers.empty())
            return m_defaultAnswer;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    // Answers for the coming questions, in order; afterwards m_defaultAnswer.
    void Answer(std::initializer_list<int> answers) { m_answers.insert(m_answers.end(), answers); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : m_messages)
            texts.push_back(m.text);
        return texts;
    }

    std::vector<Message> m_messages;
    std::deque<int> m_answers;
    int m_defaultAnswer = IDCANCEL;
    std::function<void(const Message&)> m_onShow;
};
