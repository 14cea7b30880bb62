#pragma once
// The connections of one I/O thread that wait for a request (idle, or with a request begun but
// not complete), oldest wait first, so that at the open-file limit the one that has waited
// longest can be closed to make room. Used on that I/O thread only: no lock, no allocation.

#include <boost/intrusive/list.hpp>

// A connection that can be in a WaitingConnections list. It is in one exactly while it waits
// for a request; the destructor takes it out.
class WaitingConnection : public boost::intrusive::list_base_hook<
                              boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
 public:
  // Closes the connection because it waited longest; runs on the connection's I/O thread.
  virtual void CloseWaiting() = 0;

 protected:
  ~WaitingConnection() = default;
};

class WaitingConnections {
 public:
  // The connection begins to wait: it becomes the newest.
  void Add(WaitingConnection& connection) {
    if (!connection.is_linked()) list_.push_back(connection);
  }
  // The connection stops waiting (a request arrived, or it closes).
  static void Remove(WaitingConnection& connection) { connection.unlink(); }
  // Closes the connection that has waited longest; false when none waits.
  bool CloseOldest() {
    if (list_.empty()) return false;
    WaitingConnection& oldest = list_.front();
    oldest.unlink();
    oldest.CloseWaiting();
    return true;
  }

 private:
  boost::intrusive::list<WaitingConnection, boost::intrusive::constant_time_size<false>> list_;
};
