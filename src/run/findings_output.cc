/*
 * Stores the calls made to an output as a list of events and replays them later into another
 * output in the same order. The records passed in hold only views, so the events own copies of the
 * texts.
 */
#include "run/findings_output.h"

namespace kep {

void RecordedOutput::BeginFolder(std::string_view folder) {
  events_.push_back(Event{Event::Kind::kBegin, std::string(folder), {}, {}, {}, {}, 0});
}

void RecordedOutput::Finding(const FindingRecord& finding) {
  // The copied record still carries the caller's views, which may not outlive this call. GiveTo
  // has to replace all three before passing it on.
  events_.push_back(Event{Event::Kind::kFinding, std::string(finding.file), std::string(finding.text),
                          std::string(finding.reason), finding, {}, 0});
}

void RecordedOutput::Stopped(const StopRecord& stop) {
  events_.push_back(Event{Event::Kind::kStopped, std::string(stop.file), std::string(stop.message), {}, {},
                          stop.place, 0});
}

void RecordedOutput::EndFolder(int status) {
  events_.push_back(Event{Event::Kind::kEnd, {}, {}, {}, {}, {}, status});
}

void RecordedOutput::GiveTo(FindingsOutput& out) const {
  for (const Event& event : events_) {
    switch (event.kind) {
      case Event::Kind::kBegin:
        out.BeginFolder(event.file);
        break;
      case Event::Kind::kFinding: {
        // The new views point into this event's strings, so they hold only while events_ stays
        // unchanged.
        FindingRecord finding = event.finding;
        finding.file = event.file;
        finding.text = event.text;
        finding.reason = event.reason;
        out.Finding(finding);
        break;
      }
      case Event::Kind::kStopped:
        out.Stopped(StopRecord{event.file, event.place, event.text});
        break;
      case Event::Kind::kEnd:
        out.EndFolder(event.status);
        break;
    }
  }
}

}  // namespace kep
