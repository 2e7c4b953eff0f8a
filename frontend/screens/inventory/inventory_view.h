#pragma once
// The document-based inventory screen. None is made yet: the native screen
// (InventoryMenuModel::build) is the one shown on the profile's inventory tab.

namespace quarrion::frontend {

class InventoryView {};

}  // namespace quarrion::frontend
