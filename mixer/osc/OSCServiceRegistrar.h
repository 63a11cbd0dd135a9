// How the UDP socket announces its service ("_osc._udp") through the local
// zero-configuration daemon. The socket reads datagrams only while its
// registration holds a daemon connection. The process has one registrar;
// with none installed no registration succeeds, as when the daemon cannot
// be reached.
#pragma once

#include <cstdint>
#include <string>

class OSCServiceRegistrar {
 public:
  // One registration: its daemon connection's socket, processed on the
  // receive thread when readable.
  class Registration {
   public:
    virtual ~Registration() = default;
    // The daemon connection; -1 when there is none.
    virtual int SocketFD() = 0;
    // Reads the daemon's answer; non-zero means the connection is lost.
    virtual int ProcessResult() = 0;
  };

  virtual ~OSCServiceRegistrar() = default;
  // Null on error. `port` is in host order.
  virtual Registration* Register(const std::string& serviceName, const char* type, uint16_t port) = 0;

  // The process-wide registrar; not owned. Null: none.
  static void Install(OSCServiceRegistrar* registrar);
  static OSCServiceRegistrar* Installed();
};
