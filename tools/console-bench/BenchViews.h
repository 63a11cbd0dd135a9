// The views zarn-console-bench can open: each builds a group of console
// controls (or, later, a strip or a page) on a bench for a model. A console
// issue adds its views by appending a row to the table in BenchViews.cpp.
#pragma once

class ConsoleBench;

struct BenchView {
  const char* name;
  const char* what;
  unsigned width;
  unsigned height;
  // Adds the controls to the bench and binds them to its device (the bench
  // may have no device: type -1).
  void (*build)(ConsoleBench& bench);
};

const BenchView* BenchViews(int* count);
