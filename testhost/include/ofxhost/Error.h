// Errors the test host reports to its caller.
#pragma once

#include <stdexcept>
#include <string>

#include "ofxCore.h"

namespace ofxhost {

// Anything the host cannot do: a missing bundle, a library that is no OpenFX plugin, an unknown
// parameter, a bad value, an unreadable image.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An action the plugin answered with a failing status; what() reads
// "OfxImageEffectActionDescribeInContext failed: kOfxStatErrValue", followed by ": " and `detail` when
// the host knows more (a frame the plugin asked for and could not get).
class ActionError : public HostError {
  public:
    ActionError(std::string action, OfxStatus status, const std::string& detail = {});
    const std::string& action() const { return action_; }
    OfxStatus status() const { return status_; }

  private:
    std::string action_;
    OfxStatus status_;
};

// "kOfxStatErrValue" for 11; unknown codes print as "OfxStatus(<n>)".
std::string statusName(OfxStatus status);

}  // namespace ofxhost
