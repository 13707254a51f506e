/*
 * Turns OfxStatus codes into readable names and builds the message of an ActionError. statusName
 * gives each status the standard's headers define its macro name, and gives any other code its
 * number, so an unknown status still shows in a message.
 */
#include "ofxhost/Error.h"

#include "ofxImageEffect.h"

namespace ofxhost {

std::string statusName(OfxStatus status) {
    switch (status) {
        case kOfxStatOK:
            return "kOfxStatOK";
        case kOfxStatFailed:
            return "kOfxStatFailed";
        case kOfxStatErrFatal:
            return "kOfxStatErrFatal";
        case kOfxStatErrUnknown:
            return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature:
            return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported:
            return "kOfxStatErrUnsupported";
        case kOfxStatErrExists:
            return "kOfxStatErrExists";
        case kOfxStatErrFormat:
            return "kOfxStatErrFormat";
        case kOfxStatErrMemory:
            return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle:
            return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex:
            return "kOfxStatErrBadIndex";
        case kOfxStatErrValue:
            return "kOfxStatErrValue";
        case kOfxStatReplyYes:
            return "kOfxStatReplyYes";
        case kOfxStatReplyNo:
            return "kOfxStatReplyNo";
        case kOfxStatReplyDefault:
            return "kOfxStatReplyDefault";
        case kOfxStatUnlicensed:
            return "kOfxStatUnlicensed";
        case kOfxStatErrImageFormat:
            return "kOfxStatErrImageFormat";
        default:
            break;
    }
    // A code outside the cases above, such as 42, prints as OfxStatus(42).
    return "OfxStatus(" + std::to_string(status) + ")";
}

// The base class is built first, so action is read for the message before it is moved into
// action_. The message looks like 'X failed: kOfxStatFailed: detail', and the ': detail' part is
// left out when detail is empty.
ActionError::ActionError(std::string action, OfxStatus status, const std::string& detail)
    : HostError(action + " failed: " + statusName(status) + (detail.empty() ? "" : ": " + detail)),
      action_(std::move(action)),
      status_(status) {}

}  // namespace ofxhost
