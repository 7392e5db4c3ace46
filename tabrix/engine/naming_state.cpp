/*
 * Resets the naming state at two depths: the tables alone, or also the names and chain switch that
 * otherwise outlast a run.
 */
#include "tabrix/engine/naming_state.h"

namespace tabrix {

void NamingState::RestoreDefaults() {
  // Slot 0 stays empty: device types count from 1.
  levelNames[0].clear();
  levelNames[kTypeRoom] = u"号";
  levelNames[kTypeFloor] = u"层";
  levelNames[kTypeBuild] = u"栋";
  levelNames[kTypeArea] = u"区";
  suffixNames[0].clear();
  suffixNames[kTypeRoom] = u"分机";
  suffixNames[kTypeFloor] = u"主机";
  suffixNames[kTypeBuild] = u"主机";
  suffixNames[kTypeArea] = u"主机";
  suffixNames[kTypeCommand] = u"管理员";
  suffixNames[kTypeManage] = u"管理中心";
  nameChain = true;
  ClearTables();
}

void NamingState::ClearTables() {
  specialNames.clear();
  specialSuffixes.clear();
  records.clear();
  records.shrink_to_fit();
  recordNames.clear();
  recordNames.shrink_to_fit();
  // Fresh counts are kNotIndexed, not 0, so even an emptied table does not pass for indexed.
  index = NamingIndex();
}

}  // namespace tabrix
