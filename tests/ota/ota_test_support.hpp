#pragma once
// What the update client tests share: an FTP server on loopback in a temporary directory
// (pyftpdlib, started and stopped by the test), an Ed25519 key pair made with OpenSSL, and
// a capture of the process logger's lines.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::ota_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : raw) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

inline fs::path make_temp_directory(const char* tag) {
  std::string pattern = (fs::temp_directory_path() / (std::string("tarvic_") + tag + "_XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// An FTP server on 127.0.0.1 and a free port, serving a fresh directory with write access
// for one user; stopped when the object goes (or earlier with stop()).
class FtpServer {
 public:
  FtpServer() : root_(make_temp_directory("ftp")), password_("pw" + random_hex(8)) {
    server_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        // Ends by itself after five minutes should the test die without stopping it.
        "/usr/bin/timeout", "300", "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-d", root_.string(), "-u",
        user_, "-P", password_});
    const std::regex started(R"(starting FTP server on 127\.0\.0\.1:(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      auto line = server_->read_line(1s);
      std::smatch match;
      if (line && std::regex_search(*line, match, started)) port_ = std::stoi(match[1]);
    }
    if (port_ == 0) throw std::runtime_error("the FTP server did not start");
  }
  ~FtpServer() {
    stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  void stop() {
    if (server_) server_->stop(SIGTERM);
    server_.reset();
  }
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const fs::path& root() const { return root_; }
  // A file of the served tree, by its server path ("/tarvic_core/info.json").
  fs::path file(const std::string& server_path) const { return root_ / server_path.substr(1); }
  void put(const std::string& server_path, const std::string& content) const { write_file(file(server_path), content); }

 private:
  fs::path root_;
  std::string user_ = "updater";
  std::string password_;
  int port_ = 0;
  std::unique_ptr<testing_support::ChildProcess> server_;
};

// An Ed25519 key pair; the public half as a PEM file.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("key generation failed");
  }
  void write_public_pem(const fs::path& path) const {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(path.c_str(), "w"), BIO_free);
    PEM_write_bio_PUBKEY(out.get(), key_.get());
  }
  // The detached signature: 64 raw bytes.
  std::string sign(const std::string& content) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(content.data()), content.size());
    signature.resize(length);
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// The process logger's lines (without colours) while the object lives, from DEBUG up.
class LogCapture {
 public:
  LogCapture() {
    Logger::instance().set_level(LoggerLevel::DEBUG);
    Logger::instance().set_console_writer(
        [](std::string_view line, void* self) {
          auto* capture = static_cast<LogCapture*>(self);
          std::lock_guard lock(capture->mutex_);
          std::string plain = std::regex_replace(std::string(line), std::regex("\033\\[[0-9;]*m"), "");
          while (!plain.empty() && plain.back() == '\n') plain.pop_back();
          capture->lines_.push_back(std::move(plain));
        },
        this);
  }
  ~LogCapture() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    Logger::instance().set_level(LoggerLevel::WARNING);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string text() const {
    std::string all;
    for (const auto& line : lines()) all += line + "\n";
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tarvic_core::ota_testing
