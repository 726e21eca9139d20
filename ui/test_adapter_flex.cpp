#include "ui/test_adapter_flex.h"

#include <cstdio>

#include "engine/install_service.h"
#include "platform/utf.h"
#include "toolkit/controls.h"

namespace kivelo {
namespace {

using toolkit::CheckBox;
using toolkit::Event;
using toolkit::EventKind;
using toolkit::ItemPanel;
using toolkit::kStateCheck;
using toolkit::kStateHover;

// One key for the adapter's handlers on every panel and check box: a panel reused by a newer
// adapter gets that adapter's handlers in place of the old ones, never a second set.
constexpr char kHandlerKey = 0;

constexpr char kSelectedBackground[] = "png_module_bk_selected_png";
constexpr char kNormalBackground[] = "png_module_bk_png";

// Called after each SetChecked in this adapter, since the background is set separately from the
// tick.
void SetBackground(ItemPanel& panel, bool ticked) {
  panel.SetAttribute("ncskin", ticked ? kSelectedBackground : kNormalBackground);
}

}  // namespace

CTestAdapterFlex::CTestAdapterFlex(InstallService& service, std::vector<std::u16string> module_keys)
    : service_(service), module_keys_(std::move(module_keys)) {
  module_icons_.reserve(module_keys_.size());
  for (const std::u16string& key : module_keys_) {
    const ModuleInfo module = service_.FindModule(key);
    std::shared_ptr<toolkit::Image> icon;
    if (!module.iconImage.empty()) {
      std::string error;
      icon = toolkit::Image::Decode(
          std::string_view(reinterpret_cast<const char*>(module.iconImage.data()),
                           module.iconImage.size()),
          &error);
      if (!icon) {
        std::fprintf(stderr, "component list: the icon of %s is not an image: %s\n",
                     platform::ToUtf8(key).c_str(), error.c_str());
      }
    }
    module_icons_.push_back(std::move(icon));
  }
}

int CTestAdapterFlex::GetCount() {
  owner_.Check();
  return static_cast<int>(module_keys_.size());
}

// Row 3 gives 2, row 4 gives 0, and row 4 under the mouse gives 2. The value 1 is not returned.
int CTestAdapterFlex::GetItemViewType(int position, uint32_t state) {
  return (state & kStateHover) ? 2 : 2 * (position % 2);
}

int CTestAdapterFlex::GetRowHeight(int, const toolkit::ListTemplate&) { return even_sel_height_; }

void CTestAdapterFlex::InitByTemplate(const toolkit::ListTemplate& list_template) {
  odd_height_ = list_template.IntAttribute("oddHeight", 40);
  even_height_ = list_template.IntAttribute("evenHeight", 40);
  even_sel_height_ = list_template.IntAttribute("evenSelHeight", 40);
}

void CTestAdapterFlex::GetView(int position, ItemPanel& panel,
                               const toolkit::ListTemplate& list_template) {
  owner_.Check();
  if (panel.children().empty()) {
    std::string error;
    if (!panel.InitFromTemplate(list_template.Child("itemOdd"), &error)) {
      std::fprintf(stderr, "component list: row %d: %s\n", position, error.c_str());
      return;
    }
  }
  std::weak_ptr<CTestAdapterFlex> self = weak_from_this();
  panel.Unsubscribe(EventKind::kCommand, &kHandlerKey);
  panel.Subscribe(EventKind::kCommand, &kHandlerKey, [self, &panel](Event& event) {
    if (auto adapter = self.lock()) adapter->OnRowClick(panel, event);
  });
  panel.Unsubscribe(EventKind::kStateChanged, &kHandlerKey);
  panel.Subscribe(EventKind::kStateChanged, &kHandlerKey, [self](Event& event) {
    if (auto adapter = self.lock()) adapter->OnRowStateChanged(event);
  });

  auto* check = panel.FindChildByName<CheckBox>("checkbox");
  if (!check) return;
  const ModuleInfo module = position >= 0 && position < GetCount()
                                ? service_.FindModule(module_keys_[size_t(position)])
                                : ModuleInfo();
  // Showing the service's state is not a change of it.
  check->MuteEvents(true);
  check->SetChecked(module.selected);
  check->MuteEvents(false);
  SetBackground(panel, check->checked());
  check->set_user_data(position);
  // The whole row is the click target: the box takes no clicks of its own.
  check->SetEnabled(false);
  check->Unsubscribe(EventKind::kStateChanged, &kHandlerKey);
  check->Subscribe(EventKind::kStateChanged, &kHandlerKey, [self](Event& event) {
    if (auto adapter = self.lock()) adapter->OnCheckStateChanged(event);
  });

  if (auto* icon = panel.FindChildByName<toolkit::Img>("net_img")) {
    // A recycled panel must not keep the icon of the row it showed before.
    const bool known = position >= 0 && size_t(position) < module_icons_.size();
    icon->SetImage(known ? module_icons_[size_t(position)] : nullptr);
  }
  if (auto* desc = panel.FindChildByName("text_description_name")) {
    desc->SetText(module.desc);
    desc->SetTooltip(module.desc);
  }
  if (auto* name = panel.FindChildByName("text_module_name")) name->SetText(module.name);
}

void CTestAdapterFlex::OnRowClick(ItemPanel& panel, Event& event) {
  event.handled = true;
  auto* check = panel.FindChildByName<CheckBox>("checkbox");
  if (!check) return;
  const intptr_t row = check->user_data();
  if (row < 0 || row >= GetCount()) return;
  // A module of the earlier installation stays ticked.
  if (service_.FindModule(module_keys_[size_t(row)]).wasInstalled) return;
  check->SetChecked(!check->checked());
  SetBackground(panel, check->checked());
}

void CTestAdapterFlex::OnCheckStateChanged(Event& event) {
  if (!((event.old_state ^ event.new_state) & kStateCheck)) return;
  event.handled = true;
  const intptr_t row = event.sender->user_data();
  if (row < 0 || row >= GetCount()) return;
  service_.SetModuleSelected(module_keys_[size_t(row)], (event.new_state & kStateCheck) != 0);
}

// Listens to the row panel's own check bit, not the check box's; when it flips, the list is told
// that its data changed.
void CTestAdapterFlex::OnRowStateChanged(Event& event) {
  if (!((event.old_state ^ event.new_state) & kStateCheck)) return;
  NotifyDataSetChanged();
}

bool FillComponentList(toolkit::UiWindow& window, InstallService& service) {
  auto* list = window.FindByName<toolkit::ListView>("download_listview");
  if (!list) return false;
  const ModuleList catalogue = service.Catalogue();
  std::vector<std::u16string> keys;
  for (const ModuleInfo& module : catalogue.modules()) {
    if (!module.mandatory && !module.isRelation) keys.push_back(module.appPath);
  }
  list->SetAdapter(std::make_shared<CTestAdapterFlex>(service, std::move(keys)));
  return true;
}

}  // namespace kivelo
