#include "platform/user_profile.h"

namespace kivelo::platform {

ProfileDecision DecideProfileOwner(std::u16string_view token_user_sid,
                                   const std::optional<std::u16string>& desktop_user_sid,
                                   bool desktop_profile_opens) {
  // No desktop shell to ask: nobody else to install for.
  if (!desktop_user_sid || *desktop_user_sid == token_user_sid) return {ProfileOwner::kOwn, u""};
  // A shell whose account cannot be read is another account's (this process could read its own).
  if (!desktop_user_sid->empty() && desktop_profile_opens) return {ProfileOwner::kDesktopUser, u""};
  return {ProfileOwner::kRefused,
          u"安装程序正以另一个帐户运行，无法访问当前用户的文件夹。请以当前用户的身份重新运行"
          u"安装程序。"};
}

}  // namespace kivelo::platform
