#pragma once
// Every hosted-model request goes through this client, on top of the cloud account client.

#include <QObject>

namespace tesk::desktop {

class CloudAccountClient;

class LlmClient : public QObject {
    Q_OBJECT

public:
    LlmClient(CloudAccountClient* cloud, QObject* parent = nullptr);

    CloudAccountClient* cloud() const { return cloud_; }

private:
    CloudAccountClient* cloud_ = nullptr;
};

} // namespace tesk::desktop
