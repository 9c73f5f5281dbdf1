#pragma once

#include "kit/KYScreenRequest.h"
#include "tasks/KYJoinTaskModel.h"

#include <memory>
#include <vector>

class KYViewController;

namespace platform {
class BarButtonItem;
}

// How both join screens send their items through their join request: "加入"
// is off while it runs; on success the notice shows, then the join stack
// closes ("加入" stays off); on a refusal "加入" comes back and either the
// ten-task alert or the service's message shows.
void sendJoin(KYViewController& screen, KYScreenRequest& join, const std::shared_ptr<platform::BarButtonItem>& joinItem,
              std::vector<std::shared_ptr<KYJoinTaskModel>> items);
