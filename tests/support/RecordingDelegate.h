/*
 * A VQParameterDelegate for tests. Each notification and each default query appends a line to the
 * public log, which take hands over and empties. Value queries are answered from the values and
 * defaults maps that tests fill beforehand.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolkit/VQParameterComponent.h"

namespace tindrel::test
{
// Writes every delegate call as one line ("began 3", "changed 3 0.5", ...) and answers the
// value queries from its own tables.
class RecordingDelegate : public VQParameterDelegate
{
public:
    // The line holds the value rounded to four decimal places; lastValue keeps the unrounded value
    // and stays -1 until the first change.
    void parameterValueChanged (VQParameterComponent*, int i, float v) override { log.push_back ("changed " + std::to_string (i) + " " + juce::String (v, 4).toStdString()); lastValue = v; }
    void parameterMouseEntered (VQParameterComponent*, int i) override { log.push_back ("entered " + std::to_string (i)); }
    void parameterMouseExited (VQParameterComponent*, int i) override { log.push_back ("exited " + std::to_string (i)); }
    void parameterGestureBegan (VQParameterComponent*, int i) override { log.push_back ("began " + std::to_string (i)); }
    void parameterGestureEnded (VQParameterComponent*, int i) override { log.push_back ("ended " + std::to_string (i)); }
    // std::map::operator[] inserts and returns 0 for an index the test never set.
    float getDefaultValue (int i) override { log.push_back ("default " + std::to_string (i)); return defaults[i]; }
    float getValue (int i) override { return values[i]; }

    std::vector<std::string> take() { auto l = std::move (log); log.clear(); return l; }

    std::vector<std::string> log;
    std::map<int, float> values, defaults;
    float lastValue = -1.0f;
};
}
