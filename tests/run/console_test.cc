#include "run/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace kep {
namespace {

TEST(PlainConsoleTest, CrLfLinesAndOneLinePerMark) {
  StringStream out;
  FakeClock clock;
  int clears = 0;
  PlainConsole console(out, clock, [&] { ++clears; });
  console.Clear();
  console.ShowLine("Title");
  console.Show("Searching : ");
  Console::Cursor saved = console.Where();
  EXPECT_EQ(saved, (Console::Cursor{2, 13}));
  console.ShowMark(saved, '\\');
  console.ShowMark(saved, '-');
  console.ShowLine("Done");
  console.Flush();
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(out.bytes, "Title\r\nSearching : \\\r\n-\r\nDone\r\n");
}

TEST(TerminalConsoleTest, MarksAreDrawnInPlaceWithRelativeMoves) {
  StringStream out;
  FakeClock clock;
  TerminalConsole console(out, clock);
  console.Clear();
  console.ShowLine("Title");
  console.Show("Searching : ");
  Console::Cursor saved = console.Where();
  console.ShowMark(saved, '\\');  // right where the cursor is
  console.Flush();
  console.ShowMark(saved, '-');   // one row up, column 13
  console.ShowLine("Done");
  console.Flush();
  EXPECT_EQ(out.bytes,
            "\x1b[H\x1b[2JTitle\r\nSearching : \r\x1b[12C\\\r\n"
            "\x1b[1A\r\x1b[12C-\r\nDone\r\n");
  EXPECT_EQ(console.Where(), (Console::Cursor{4, 1}));
}

TEST(TerminalConsoleTest, MarksBetweenFlushesAreCoalesced) {
  StringStream out;
  FakeClock clock;
  TerminalConsole console(out, clock);
  console.Show("Searching : ");
  Console::Cursor saved = console.Where();
  for (char mark : std::string("\\-/|\\-/|\\-")) console.ShowMark(saved, mark);
  console.Flush();
  EXPECT_EQ(out.bytes, "Searching : \r\x1b[12C-\r\n");
  EXPECT_EQ(out.writes, 1);
}

// Marks shown faster than the clock moves: each write of them comes 50 ms
// after the one before, not sooner and not much later.
TEST(TerminalConsoleTest, OutputIsFlushedAtLeastEvery50Ms) {
  FakeClock clock;
  class TimedStream : public StringStream {
   public:
    explicit TimedStream(FakeClock& clock) : clock_(clock) {}
    bool Write(const char* data, std::size_t size) override {
      at.push_back(clock_.millis);
      return StringStream::Write(data, size);
    }
    std::vector<std::int64_t> at;

   private:
    FakeClock& clock_;
  } out(clock);
  TerminalConsole console(out, clock);
  console.Show("Searching : ");
  Console::Cursor saved = console.Where();
  for (int i = 0; i < 10000; ++i) {
    if (i % 10 == 0) clock.millis += 1;
    console.ShowMark(saved, "\\-/|"[i % 4]);
  }
  ASSERT_GE(out.at.size(), 10u);
  for (std::size_t i = 2; i < out.at.size(); ++i) {
    const std::int64_t gap = out.at[i] - out.at[i - 1];
    EXPECT_GE(gap, 50) << "write " << i;
    EXPECT_LT(gap, 60) << "write " << i;
  }
  console.Flush();
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - 3), "|\r\n");
}

// A terminal that cannot move its cursor: the mark turns in place with a
// backspace, the line end waits until something else is shown.
TEST(DumbTerminalConsoleTest, MarksTurnInPlaceWithABackspace) {
  StringStream out;
  FakeClock clock;
  DumbTerminalConsole console(out, clock);
  console.Clear();
  console.Show("Searching : ");
  Console::Cursor saved = console.Where();
  console.ShowMark(saved, '\\');
  console.Flush();
  console.ShowMark(saved, '-');
  console.ShowMark(saved, '/');  // coalesced with the one before
  console.Flush();
  EXPECT_EQ(console.Where(), (Console::Cursor{2, 1}));
  console.ShowLine("Done");
  console.Show("Searching : ");
  console.ShowMark(console.Where(), '|');
  console.ShowLine("");
  console.Flush();
  EXPECT_EQ(out.bytes, "Searching : \\\b/\r\nDone\r\nSearching : |\r\n\r\n");
}

TEST(ConsoleTest, FailedOutputIsRemembered) {
  StringStream out;
  out.fail = true;
  FakeClock clock;
  PlainConsole console(out, clock);
  console.ShowLine("x");
  console.Flush();
  EXPECT_TRUE(console.failed());
}

// A part of a line that fills the buffer (shown in pieces that add up to
// it exactly, never needing more room than is left) is written before the
// marks after it, which would otherwise have no room.
TEST(PlainConsoleTest, MarksAfterAPartOfALineThatFillsTheBuffer) {
  StringStream out;
  FakeClock clock;
  const std::string piece(4096, 'x');
  std::string part;
  {
    PlainConsole console(out, clock, {}, true);
    for (int i = 0; i < 512; ++i) {
      console.Show(piece);
      part += piece;
    }
    console.ShowMark(console.Where(), '-');
    console.ShowMarks(console.Where(), 0, 3);
    console.Flush();
  }
  EXPECT_TRUE(out.bytes == part + "-\r\n\\\r\n-\r\n/\r\n") << out.bytes.size() << " bytes";
}

// A console's cells, with the moves and bytes put there written down.
class FakeCells : public ConsoleCells {
 public:
  bool Cursor(Cell& at) override {
    at = cursor;
    return true;
  }
  void MoveTo(Cell at) override {
    cursor = at;
    done += "move " + std::to_string(at.column) + "," + std::to_string(at.row) + "; ";
  }
  void Put(char byte) override { done += std::string("put ") + byte + "; "; }
  void Clear() override { done += "clear; "; }
  Cell cursor;
  std::string done;
};

// The Windows console: the first mark of a pass goes out with the text;
// later ones are drawn in the mark's cell, found back from the cursor, at
// most every ~50 ms, and only the last of those between.
TEST(CellConsoleTest, MarksAreDrawnInTheirCellAtMostEvery50Ms) {
  StringStream out;
  FakeClock clock;
  FakeCells cells;
  CellConsole console(out, clock, cells);
  console.Clear();
  EXPECT_EQ(cells.done, "clear; ");
  console.ShowLine("Title");
  console.Show("Searching : ");
  const Console::Cursor saved = console.Where();
  console.ShowMark(saved, '\\');
  console.Flush();
  EXPECT_EQ(out.bytes, "Title\r\nSearching : \\\r\n");
  cells.cursor = {0, 7};  // the buffer has scrolled: the mark's row is 6
  cells.done.clear();
  console.ShowMark(saved, '-');
  console.ShowMark(saved, '/');
  console.FlushIfDue();
  EXPECT_EQ(cells.done, "");  // not yet
  clock.millis += 50;
  console.FlushIfDue();
  EXPECT_EQ(cells.done, "move 12,6; put /; move 0,7; ");
  // Text shows the mark waiting first.
  cells.done.clear();
  console.ShowMark(saved, '|');
  console.ShowLine("Done");
  EXPECT_EQ(cells.done, "move 12,6; put |; move 0,7; ");
  console.Flush();
  EXPECT_EQ(out.bytes, "Title\r\nSearching : \\\r\nDone\r\n");
}

// Job control that records when the process would stop.
class FakeJobControl : public JobControl {
 public:
  explicit FakeJobControl(StringStream& out) : out_(out) {}
  const std::atomic<bool>& StopAsked() const override { return asked; }
  void StopNow() override {
    asked = false;
    shown_at_stop = out_.bytes;
  }
  std::atomic<bool> asked{false};
  std::string shown_at_stop;

 private:
  StringStream& out_;
};

// Ctrl-Z: the run stops once all it drew is shown; continued, its mark goes
// on at the start of the row the cursor is on (below what the shell wrote),
// and the marks after it are drawn there.
TEST(TerminalConsoleTest, AStopShowsAllFirstAndTheMarkGoesOnBelowTheShell) {
  StringStream out;
  FakeClock clock;
  TerminalConsole console(out, clock);
  FakeJobControl job(out);
  console.TakeStopsFrom(&job);
  console.Show("Searching : ");
  const Console::Cursor saved = console.Where();
  console.ShowMark(saved, '\\');
  job.asked = true;
  console.ShowMark(saved, '-');
  EXPECT_EQ(job.shown_at_stop, "Searching : \r\x1b[12C\\\r\n");
  console.Flush();
  console.ShowMark(saved, '/');
  console.ShowLine("Done");
  console.Flush();
  EXPECT_EQ(out.bytes.substr(job.shown_at_stop.size()), "\r-\r\n\x1b[1A\r/\r\nDone\r\n");
}

}  // namespace
}  // namespace kep
