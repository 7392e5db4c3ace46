// Moravel's jobs: the one table of everything a technician can do to a
// device, in the order of the command-line usage. The main dialog takes its
// button captions and click handlers from it, moravel-cli its commands and
// usage text, the batch runner its commands and what each job needs. A new
// job is one new row here (and its workflow); no front end keeps a list.
//
// Static, immutable data; safe to read from any thread.
#pragma once

#include <span>
#include <string_view>

#include "moravel/app/workflows/workflows.h"

namespace moravel {

// What a job takes besides the device address.
enum class JobArgument {
  kNone,
  kDeviceNumber,  // the device-number box (control 1002)
  kRingSeconds,   // the ring-duration box (control 1030)
  kPngFile,       // the picked picture
};

// What the front ends need to know about a job beyond how to run it.
struct JobTraits {
  // The workflow asks a question first (reset); a batch asks once instead.
  bool asks = false;
  // The job changes the device (anything but reading the version or the
  // configuration document): a batch over many devices is confirmed first.
  bool changesDevice = true;
  // The job hands new firmware over; the device restarts by itself after it
  // (the batch's --wait-back applies).
  bool upgrade = false;
  // The job writes test_from_dev.xml (download, upload's read-back).
  bool readsBack = false;
  // The job goes through the host's file service (port 8765), as hosts
  // have it; the other jobs use the command service (port 34918).
  bool fileService = false;
};

struct Job {
  const char* name;         // moravel-cli's command
  int controlId;            // the main dialog's button
  const char16_t* caption;  // the button's caption
  const char16_t* area;     // the group box the button stands in
  JobArgument argument;
  WorkflowOutcome (*run)(Workflows&);  // the button's workflow
  JobTraits traits;
};

// Every job, in the order of moravel-cli's usage text.
std::span<const Job> Jobs();

// The job of that command name or button id; nullptr when there is none.
const Job* FindJob(std::string_view name);
const Job* FindJobByControl(int controlId);

// The argument's name in usage texts ("NUMBER", "SECONDS", "PNG"); empty for none.
const char* JobArgumentName(JobArgument argument);

}  // namespace moravel
