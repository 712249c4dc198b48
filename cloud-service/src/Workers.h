#pragma once
// Several event loops serving one port: each worker thread has its own listening socket on
// the shared port (SO_REUSEPORT, the kernel spreads connections), its own store connection
// and its own Service, so requests of different connections run in parallel.

#include "Model.h"
#include "Service.h"

#include <QList>
#include <QString>
#include <QThread>

#include <memory>

namespace tesk::cloud {

struct WorkerSetup {
    ServiceOptions options;
    QString dataDir;
    QString dbUrl;
    const ModelBackend* model = nullptr;      // each worker makes its own from it
    const ImageBackend* imageModel = nullptr; // likewise
};

class Workers {
public:
    ~Workers();
    // Opens `count` sockets on the listen address and starts a worker on each; the first one
    // migrates the store before the others open it.
    bool start(const WorkerSetup& setup, int count, QString* error);
    void stop();
    QString baseUrl() const { return baseUrl_; }

private:
    QList<QThread*> threads_;
    QString baseUrl_;
};

} // namespace tesk::cloud
