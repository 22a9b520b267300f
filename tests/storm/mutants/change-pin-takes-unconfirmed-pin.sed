# target: src/DeviceMgrUIPlugin/DeviceMgrServiceModifyPin.cpp
# changes: 2
# The change-PIN dialog sends the new PIN although its confirmation differs:
# a typo becomes the card's PIN.
s/if (logic && logic->ValidatePINs(newPIN, confirmation) != 0) {/if (logic \&\& false \&\& logic->ValidatePINs(newPIN, confirmation) != 0) {/
