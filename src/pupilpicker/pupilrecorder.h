#pragma once

// Puts the pupil chosen at the start on every test the board records, and
// hands each event on unchanged otherwise.

#include "classlist.h"
#include "testrecorder.h"

#include <optional>

class PupilRecorder final : public TestRecorder
{
public:
    explicit PupilRecorder(TestRecorder &next) : m_next(next) {}

    void setPupil(const pupils::Pupil &pupil);

    void testStarted(const TestStarted &event) override;
    void answerJudged(const AnswerJudged &event) override { m_next.answerJudged(event); }
    void testEnded(const TestEnded &event) override { m_next.testEnded(event); }

private:
    TestRecorder &m_next;
    QString m_id;
    QString m_name;
};
