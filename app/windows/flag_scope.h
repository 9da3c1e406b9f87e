#pragma once
// A guard flag (the window's Updating, for instance) set for a scope; on every way out it
// goes back to its previous value.

namespace tarvik::app {

class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = was_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace tarvik::app
