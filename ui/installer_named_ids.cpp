/*
 * Supplies a constant table that maps element names to numbers, which the installer's UI options
 * pass to the toolkit. The data is fixed at compile time and InstallerNamedIds hands out a view of
 * it, so nothing is built at run time and the span stays valid for the whole program.
 */
#include "ui/installer_named_ids.h"

#include <array>

namespace kivelo {
namespace {

// Kept in byte order of the names, where capitals come before '_' and '_' before small letters:
// "btnSwitch" then "btn_back", "check_read_info" then "checkbox". Numbers may repeat: 2001 and
// 1002 each stand twice. A new entry also needs the array size raised, as one initialiser too many
// does not compile.
constexpr std::array<toolkit::NamedId, 53> kInstallerNamedIds = {{
    {"_name_start", 65535},
    {"animate_install1", 65538},
    {"animate_install2", 65539},
    {"animate_install3", 65540},
    {"animate_install4", 65541},
    {"animate_install_finished", 65542},
    {"animate_request_install_menifest", 65537},
    {"btnSwitch", 2001},
    {"btn_back", 65560},
    {"btn_close", 65544},
    {"btn_finished", 65559},
    {"btn_min", 65543},
    {"btn_next_to_choose_res_directory", 2001},
    {"check_first_boot", 1006},
    {"check_read_info", 1003},
    {"checkbox", 65546},
    {"customize", 2002},
    {"download_listview", 65545},
    {"icon_choose_install_directory_warning", 65550},
    {"icon_choose_res_directory_warning", 65561},
    {"msgicon", 65564},
    {"net_img", 65547},
    {"next1", 1004},
    {"page_ok_btn_ok", 65566},
    {"page_ok_msgtext", 65563},
    {"page_okcancle_btn_cancle", 65568},
    {"page_okcancle_btn_ok", 65567},
    {"page_okcancle_msgtext", 65565},
    {"progress", 65555},
    {"reback_tab11", 2004},
    {"root", 65536},
    {"select_bizhidir_button", 1002},
    {"select_dir_button", 1002},
    {"showSwitch", 2000},
    {"tab0", 0},
    {"tab1", 1},
    {"tab11", 11},
    {"tab2", 2},
    {"tab22", 22},
    {"tab3", 3},
    {"tab4", 4},
    {"tab_config", 10088},
    {"tab_main", 10086},
    {"text_choose_install_directory_warning", 65551},
    {"text_choose_res_directory_warning", 65562},
    {"text_description_name", 65549},
    {"text_installing", 65557},
    {"text_main_version", 65558},
    {"text_module_name", 65548},
    {"text_percent", 65556},
    {"textline1", 65553},
    {"textline2", 65554},
    {"title", 65552},
}};

}  // namespace

std::span<const toolkit::NamedId> InstallerNamedIds() { return kInstallerNamedIds; }

}  // namespace kivelo
