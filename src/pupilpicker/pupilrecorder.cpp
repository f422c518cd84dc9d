/*
 * Each start event is copied, given the pupil set last by setPupil, and handed on; the other
 * events go through untouched.
 */
#include "pupilrecorder.h"

void PupilRecorder::setPupil(const pupils::Pupil &pupil)
{
    m_id = QString::fromStdString(pupil.id);
    m_name = QString::fromStdString(pupil.name);
}

void PupilRecorder::testStarted(const TestStarted &event)
{
    TestStarted withPupil = event;
    withPupil.pupilId = m_id;
    withPupil.pupilName = m_name;
    m_next.testStarted(withPupil);
}
