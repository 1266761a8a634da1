:userdoc.
:title.Field Guide to the Garden Pond
:h1 res=100.Getting started
:p.A small pond needs little care. Check the water &amp. the pump once a week,
and read :link reftype=hd
refid=200.the section on fish:elink. before you stock it.
:p.Plants that like wet feet:
:ul compact.
:li.marsh marigold
:li.water mint
:eul.
:h1 res=200.Fish
:p.Goldfish are hardy; koi grow large. Feed them only what they eat in
five minutes.
:euserdoc.
