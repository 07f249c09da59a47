// The back/forward list of web addresses, kept in the settings record.

import { SETTINGS } from "./constants.js";

/**
 * Pushes an address after the current entry, dropping the forward entries
 * and, beyond the limit, the oldest one.
 * @param {{entries: string[], index: number}} navigation changed in place
 * @param {string} address
 */
export function pushNavigation(navigation, address) {
  const entries = Array.isArray(navigation.entries) ? navigation.entries : [];
  const index = Number.isInteger(navigation.index) ? navigation.index : -1;
  if (index >= 0 && entries[index] === address) return;
  const kept = entries.slice(0, Math.max(0, index + 1));
  kept.push(address);
  let last = kept.length - 1;
  if (kept.length > SETTINGS.navigationLimit) {
    kept.shift();
    last -= 1;
  }
  navigation.entries = kept;
  navigation.index = last;
}
