// Helpers for the device-link and stand-in device tests: recorders for the
// prompter and progress seams, a scripted one-connection peer that records
// every byte it is sent (files go in tests/support's scratch folder).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/message_prompter.h"
#include "moravel/link/platform_socket.h"
#include "moravel/link/progress_sink.h"
#include "tests/support/scratch_folder.h"

namespace moravel::testing {

struct ShownMessage {
  std::u16string text;
  std::u16string title;
  MessageIcon icon;
};

class RecordingPrompter : public MessagePrompter {
 public:
  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override {
    shown.push_back({text, title, icon});
  }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const ShownMessage& m : shown) texts.push_back(m.text);
    return texts;
  }
  std::vector<ShownMessage> shown;
};

class RecordingSink : public ProgressSink {
 public:
  void SetProgressText(const std::u16string& text) override { texts.push_back(text); }
  std::vector<std::u16string> texts;
};

// Records the link's diagnostic texts; safe for parallel exchanges.
class RecordingDiagnostics : public DiagnosticSink {
 public:
  void WriteDiagnostic(std::string_view text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.emplace_back(text);
  }
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// Routes the process default to a recorder for one scope.
class DefaultDiagnosticsScope {
 public:
  explicit DefaultDiagnosticsScope(DiagnosticSink& sink) { SetDefaultDiagnosticSink(&sink); }
  ~DefaultDiagnosticsScope() { SetDefaultDiagnosticSink(nullptr); }
};

// What a scripted peer does with its one connection.
struct PeerScript {
  // Read this many bytes, then send reply; -1: read until the client closes
  // and never answer.
  long long readBeforeReply = -1;
  std::vector<unsigned char> reply;
  // After the reply: close at once, or keep reading until the client closes.
  bool closeAfterReply = true;
  // Before reading on after the reply, stall this long (a slow device); the
  // stall also ends when the test calls Finish().
  int stallMs = 0;
  // Sent as soon as the connection is taken, before anything is read.
  std::vector<unsigned char> greeting;
};

// Accepts one connection on address:port and follows its script on a thread.
class ScriptedPeer {
 public:
  ScriptedPeer(const char* address, uint16_t port, PeerScript script) : m_script(std::move(script)) {
    m_listener = platform::ListenTcp(platform::ParseIpv4Address(address), port, 4);
    EXPECT_NE(m_listener, platform::kInvalidSocket) << "cannot listen on " << address << ":" << port;
    m_thread = std::thread([this] { Run(); });
  }
  ~ScriptedPeer() { Finish(); }

  // Waits for the exchange to end; every byte the client sent.
  const std::vector<unsigned char>& Finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finishing = true;
    }
    m_finish.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != platform::kInvalidSocket) platform::CloseSocket(m_listener);
    m_listener = platform::kInvalidSocket;
    return m_received;
  }

 private:
  void Run() {
    if (m_listener == platform::kInvalidSocket) return;
    const platform::SocketHandle s = platform::AcceptTcp(m_listener, 10000);
    if (s == platform::kInvalidSocket) return;
    Send(s, m_script.greeting);
    if (m_script.readBeforeReply >= 0) {
      Read(s, m_script.readBeforeReply);
      Send(s, m_script.reply);
      if (m_script.stallMs > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finish.wait_for(lock, std::chrono::milliseconds(m_script.stallMs),
                          [this] { return m_finishing; });
      }
      if (!m_script.closeAfterReply) Read(s, -1);
    } else {
      Read(s, -1);
    }
    platform::CloseSocket(s);
  }

  static void Send(platform::SocketHandle s, const std::vector<unsigned char>& bytes) {
    int32_t moved = 0;
    size_t done = 0;
    while (done < bytes.size() &&
           platform::SendSome(s, bytes.data() + done, static_cast<int32_t>(bytes.size() - done),
                              &moved) == platform::IoStatus::kDone) {
      done += static_cast<size_t>(moved);
    }
  }

  void Read(platform::SocketHandle s, long long limit) {
    unsigned char buffer[65536];
    while (limit < 0 || static_cast<long long>(m_readSoFar) < limit) {
      const long long room = limit < 0 ? sizeof buffer
                                       : std::min<long long>(sizeof buffer, limit - m_readSoFar);
      int32_t moved = 0;
      if (platform::RecvSome(s, buffer, static_cast<int32_t>(room), &moved) !=
              platform::IoStatus::kDone ||
          moved == 0) {
        return;
      }
      m_received.insert(m_received.end(), buffer, buffer + moved);
      m_readSoFar += static_cast<size_t>(moved);
    }
  }

  PeerScript m_script;
  platform::SocketHandle m_listener = platform::kInvalidSocket;
  std::thread m_thread;
  std::vector<unsigned char> m_received;
  size_t m_readSoFar = 0;
  std::mutex m_mutex;
  std::condition_variable m_finish;
  bool m_finishing = false;
};

inline std::vector<unsigned char> PatternBytes(size_t size, unsigned seed = 7) {
  std::vector<unsigned char> bytes(size);
  unsigned value = seed;
  for (unsigned char& b : bytes) {
    value = value * 1103515245u + 12345u;
    b = static_cast<unsigned char>(value >> 16);
  }
  return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::u16string U16(const std::filesystem::path& path) { return path.u16string(); }

}  // namespace moravel::testing
