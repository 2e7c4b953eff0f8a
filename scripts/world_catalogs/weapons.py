import sys
# id, NAME, class_name, category, toolbar
C = dict(none=0, melee=1, semi=2, auto=3, assault=4, minigun=5, shotgun=6, autoshotgun=7, mg=8,
         block=9, flare=10, prefab=11, ugcprefab=12, grenade=13, thrown=14, launcher=15,
         deploy=16, c4=17, objective=18, ugctool=19, paint=20, sucker=21, disguise=22)
rows = [
 (0,"PICKAXE","PickaxeTool","melee"),(1,"KNIFE","KnifeTool","melee"),(2,"SPADE","SpadeTool","melee"),
 (3,"SUPERSPADE","SuperSpadeTool","melee"),(4,"CLASSIC_SPADE","ClassicSpadeTool","melee"),
 (5,"BLOCK","BlockTool","block"),(6,"RIFLE","RifleWeapon","semi"),(7,"SMG","SmgWeapon","auto"),
 (8,"MINIGUN","MinigunWeapon","minigun"),(9,"SHOTGUN","ShotgunWeapon","shotgun"),
 (10,"SHOTGUN2","DoubleShotgunWeapon","shotgun"),(11,"GRENADE","GrenadeTool","grenade"),
 (12,"RPG","RocketLauncherWeapon","launcher"),(13,"RPG2","TripRocketLauncherWeapon","launcher"),
 (14,"DRILLGUN","DrillGunWeapon","launcher"),(15,"MG","MachineGunWeapon","mg"),
 (16,"ROCKET_TURRET","RocketTurretTool","deploy"),(17,"PISTOL","PistolWeapon","semi"),
 (18,"SNIPER","SniperWeapon","semi"),(19,"SNIPER2","LightSniperWeapon","semi"),
 (20,"LANDMINE","LandmineTool","deploy"),(21,"DYNAMITE","DynamiteTool","deploy"),
 (22,"FLAREBLOCK","FlareBlockTool","flare"),(23,"PREFAB","PrefabTool","prefab"),
 (24,"ZOMBIEHAND","ZombieHandTool","melee"),(25,"BOMB","BombTool","objective"),
 (26,"DIAMOND","DiamondTool","objective"),(27,"SHRAPNEL","ShrapnelTool","block"),
 (28,"ZOMBIE_PREFAB","ZombiePrefabTool","prefab"),(29,"SNOWBLOWER","SnowBlowerWeapon","launcher"),
 (30,"INTEL","IntelTool","objective"),(31,"CLASSIC_GRENADE","ClassicGrenadeTool","grenade"),
 (32,"ANTIPERSONNEL_GRENADE","AntipersonnelGrenadeTool","grenade"),(33,"MOLOTOV","MolotovTool","thrown"),
 (34,"CROWBAR","CrowbarTool","melee"),(35,"TOMMYGUN","TommyGunWeapon","auto"),
 (36,"SNUB_PISTOL","SnubPistolWeapon","semi"),(37,"CLASSIC_SHOTGUN","ClassicShotgunWeapon","shotgun"),
 (38,"CLASSIC_SMG","ClassicSmgWeapon","auto"),(39,"NULL","NullTool","none"),
 (40,"FAKE_PISTOL","FakePistolTool","none"),(41,"UGC","UgcTool","ugctool"),
 (42,"UGC_PREFAB","UgcPrefabTool","ugcprefab"),(43,"PAINTBRUSH","PaintbrushTool","paint"),
 (44,"UGC_PICKAXE","UgcPickaxeTool","melee"),(45,"UGC_SUPERSPADE","UgcSuperSpadeTool","melee"),
 (46,"UGC_RPG2","UgcTripRocketLauncherWeapon","launcher"),(47,"UGC_DRILLGUN","UgcDrillGunWeapon","launcher"),
 (48,"UGC_SNOWBLOWER","UgcSnowBlowerWeapon","launcher"),(49,"RIOTSTICK","RiotStickTool","melee"),
 (50,"MACHETE","MacheteTool","melee"),(51,"MEDPACK","MedPackTool","deploy"),
 (52,"RIOTSHIELD","RiotShieldTool","melee"),(53,"AUTOMATIC_PISTOL","AutomaticPistolWeapon","auto"),
 (54,"CHEMICALBOMB","ChemicalBombTool","thrown"),(55,"GRENADE_LAUNCHER_WEAPON","GrenadeLauncherWeapon","launcher"),
 (56,"RADAR_STATION","RadarStationTool","deploy"),(57,"STICKY_GRENADE","StickyGrenadeTool","grenade"),
 (58,"MINE_LAUNCHER","MineLauncherWeapon","launcher"),(59,"C4","C4Tool","c4"),
 (60,"ASSAULT_RIFLE","AssaultRifleWeapon","assault"),(61,"LIGHT_MACHINE_GUN","LightMachineGunWeapon","auto"),
 (62,"AUTO_SHOTGUN","AutoShotgunWeapon","autoshotgun"),(63,"BLOCK_SUCKER","BlockSuckerTool","sucker"),
 (64,"DISGUISE","DisguiseTool","disguise"),
]
assert len(rows) == 65 and all(r[0] == i for i, r in enumerate(rows))
oriented = set([11,12,13,14,16,20,21,25,29,31,32,33,46,47,48,54,55,57,58,59])
shoot_pitch = {i: 0.8 for i in [6,9,10,12,13,14,15,17,18,19,29,36,37,46,47,48,55]}
shoot_pitch[54] = 0.1
reload_pitch = {55: 0.1}
# sounds: id -> (shoot, reload, reload_done, {cue: group})
S = {
 0:("","","",{3:"woosh",4:"hitground_pickaxe",5:"whack_pickaxe"}),
 1:("","","",{3:"woosh",4:"hitground_knife_damage",5:"whack_knife"}),
 2:("","","",{3:"woosh",4:"hitground",5:"whack"}),
 3:("","","",{3:"woosh",4:"hitground_super",5:"whack"}),
 4:("","","",{3:"woosh",4:"hitground",5:"whack"}),
 6:("classic_semishoot","classic_semi_reload","",{6:"empty"}),
 7:("","smgreload","",{0:"smg_fire_loop",1:"smg_fire_tail",6:"empty"}),
 8:("minigun_fire_single","minigunreload","",{0:"minigun_fire_loop",1:"minigun_fire_tail",2:"minigun_loop",6:"empty"}),
 9:("shotgunshoot","shotgunreload","cock",{6:"empty"}),
 10:("shotgun_double_fire01","shotgunreload","cock",{6:"empty"}),
 11:("","","",{7:"pin",8:"woosh"}),
 12:("rocketshoot","rocketreload","cock",{6:"empty",10:"rocket_projectile"}),
 13:("rocket_trip_shoot","rocket_trip_reload","",{6:"empty",10:"rocket_trip_projectile"}),
 14:("drillshoot","drillreload","cock",{6:"empty",10:"drill_projectile",12:"drill_drilling_exp"}),
 15:("semishoot","smgreload","",{0:"smg_fire_loop",1:"smg_fire_tail",6:"empty"}),
 16:("","","",{6:"empty",9:"turret_aim_start",10:"turret_aiming_lp",11:"turret_aim_stop",12:"turret_lockon"}),
 17:("pistolshoot","pistolreload","",{6:"empty"}),
 18:("semishoot","semireload","",{6:"empty"}),
 19:("semi_weak_shoot","semi_weak_reload","",{6:"empty"}),
 20:("","","",{6:"empty"}),
 21:("","","",{6:"empty"}),
 24:("","","",{3:"woosh",4:"hitground_zombie",5:"zombiehand_hit"}),
 25:("","","",{8:"bomb_drop"}),
 29:("snowcan_fire","snowcan_reload","cock",{6:"empty",10:"snowcan_eng_lp"}),
 31:("","","",{7:"pin",8:"woosh"}),
 32:("","","",{7:"pin",8:"woosh"}),
 33:("","","",{8:"molotov_throw",10:"molotov_player_on_fire_lp",11:"molotov_pl_on_fire_burnout"}),
 34:("","","",{3:"woosh",4:"hitground_crowbar_damage",5:"whack_crowbar"}),
 35:("","tommygun_reload","",{0:"tommygun_fire_loop",1:"tommygun_fire_tail",6:"empty"}),
 36:("snub_fire","snub_reload","snub_cock",{6:"empty"}),
 37:("classic_shotgunshoot","shotgunreload","cock",{6:"empty"}),
 38:("","smgreload","",{0:"classic_smg_fire_loop",1:"classic_smg_fire_tail",6:"empty"}),
 43:("","","",{10:"ugc_colour_spraying"}),
 44:("","","",{3:"woosh",4:"hitground_pickaxe",5:"whack_pickaxe"}),
 45:("","","",{3:"woosh",4:"hitground_super",5:"whack"}),
 46:("rocket_trip_shoot","rocket_trip_reload","",{10:"rocket_trip_projectile"}),
 47:("drillshoot","drillreload","cock",{6:"empty",10:"drill_projectile",12:"drill_drilling_exp"}),
 48:("snowcan_fire","snowcan_reload","cock",{6:"empty",10:"snowcan_eng_lp"}),
 49:("","","",{3:"Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",4:"hitground_riotstick_damage",5:"whack_riotstick"}),
 50:("","","",{3:"Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",4:"hitground_machete_damage",5:"whack_machete"}),
 51:("","","",{6:"empty"}),
 52:("","","",{3:"Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",4:"hitground_riotshield_damage",5:"whack_riotshield"}),
 53:("","Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_reload_001","",{0:"Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_fire_loop_001",1:"Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_fire_end_001-006",6:"empty"}),
 54:("Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_throw_001-005","","",{8:"Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_throw_001-005",10:"Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_dissolve_loop_001",11:"Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_dissolve_end_001"}),
 55:("Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_fire_001-006","Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_reload_001-006","",{6:"empty"}),
 56:("","","",{6:"empty"}),
 57:("","","",{7:"Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_remove_pin_001-005",8:"Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_throw_001-005",10:"Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_countdown_001"}),
 58:("Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_fire_001-005","Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_reload_001","",{6:"empty"}),
 59:("","","",{6:"empty"}),
 60:("Zhq_soundfx_PLAYER_commando_wpn_ASSAULT_RIFLE_burst_fire_001-005","Zhq_soundfx_PLAYER_commando_wpn_ASSAULT_RIFLE_reload_001","",{6:"empty"}),
 61:("","Zhq_soundfx_PLAYER_medic_wpn_LMG_reload_001","",{0:"Zhq_soundfx_PLAYER_medic_wpn_LMG_loop_fire_001-002",1:"Zhq_soundfx_PLAYER_medic_wpn_LMG_loop_end_001-004",6:"empty"}),
 62:("Zhq_soundfx_PLAYER_specalist_wpn_AUTO_SHOTGUN_fire_001-005","Zhq_soundfx_PLAYER_specalist_wpn_AUTO_SHOTGUN_reload_001","",{6:"empty"}),
 63:("","","",{9:"Zhq_soundfx_PLAYER_miner_wpn_block_sucker_start_001",10:"Zhq_soundfx_PLAYER_miner_wpn_block_sucker_loop_001",11:"Zhq_soundfx_PLAYER_miner_wpn_block_sucker_end_001",12:"Zhq_soundfx_PLAYER_miner_wpn_block_sucker_block_aquired_001-006"}),
}
# Firearm tuning (chosen): id -> dict
G = {
 6: dict(range=600, interval=0.5, clip=10, reserve=50, reload=2.5, bd=4, acc=0.012, zacc=0.004, up=-1.5, side=0.002, look=0.6),
 7: dict(range=400, interval=0.1, clip=30, reserve=120, reload=2.2, bd=1, acc=0.025, up=-0.4, side=0.001, bloom=(0.02,0.05,0.0,1.0,0.1,0.6)),
 8: dict(range=400, interval=0.3, clip=100, reserve=200, reload=4.0, bd=1, acc=0.03, up=-0.2, side=0.001),
 9: dict(range=150, interval=1.0, clip=6, reserve=30, reload=2.5, bd=1, acc=0.06, pellets=10, up=-3.0, side=0.002),
 10: dict(range=150, interval=0.3, clip=2, reserve=24, reload=2.0, bd=1, acc=0.07, pellets=10, up=-3.5, side=0.002),
 15: dict(range=500, interval=0.5, clip=60, reserve=240, reload=4.0, bd=2, acc=0.02, up=-0.6, side=0.001),
 17: dict(range=550, interval=0.4, clip=6, reserve=30, reload=0.6, bd=3, acc=0.02, up=-1.0, side=0.001),
 18: dict(range=800, interval=1.2, clip=5, reserve=25, reload=3.0, bd=5, acc=0.05, zacc=0.0, up=-4.0, side=0.0, look=0.25, scope=True),
 19: dict(range=700, interval=0.8, clip=8, reserve=32, reload=2.5, bd=3, acc=0.04, zacc=0.002, up=-2.5, side=0.0, look=0.3, scope=True),
 35: dict(range=350, interval=0.12, clip=50, reserve=150, reload=3.0, bd=1, acc=0.03, up=-0.5, side=0.0015),
 36: dict(range=300, interval=0.35, clip=5, reserve=25, reload=1.5, bd=2, acc=0.03, up=-1.5, side=0.001),
 37: dict(range=150, interval=1.0, clip=6, reserve=30, reload=2.5, bd=1, acc=0.06, pellets=8, up=-3.0, side=0.002),
 38: dict(range=400, interval=0.11, clip=30, reserve=120, reload=2.2, bd=1, acc=0.025, up=-0.4, side=0.001),
 53: dict(range=350, interval=0.08, clip=20, reserve=100, reload=1.8, bd=1, acc=0.03, up=-0.3, side=0.001),
 60: dict(range=550, interval=0.09, clip=30, reserve=120, reload=2.5, bd=2, acc=0.015, zacc=0.008, up=-0.5, side=0.001, look=0.6, bloom=(0.012,0.035,0.0,1.0,0.15,0.5)),
 61: dict(range=500, interval=0.1, clip=100, reserve=200, reload=4.5, bd=1, acc=0.03, up=-0.4, side=0.0015, bloom=(0.02,0.06,0.0,1.0,0.08,0.4)),
 62: dict(range=150, interval=0.3, clip=8, reserve=32, reload=3.0, bd=1, acc=0.065, pellets=8, up=-2.0, side=0.002),
}
# Launchers: id -> (clip, reserve, reload, interval, speed, blast, fuse, model)
L = {
 12: (1, 4, 3.0, 1.0, 60.0, 4.0, 0.0, "kv6/rocket.kv6"),
 13: (1, 4, 3.0, 1.0, 50.0, 4.0, 0.0, "kv6/rocket2.kv6"),
 14: (1, 6, 2.5, 1.0, 40.0, 2.0, 0.0, "kv6/drill.kv6"),
 29: (10, 40, 2.0, 0.3, 30.0, 0.0, 0.0, "kv6/snowball.kv6"),
 46: (1, 4, 3.0, 1.0, 50.0, 4.0, 0.0, "kv6/rocket2.kv6"),
 47: (1, 6, 2.5, 1.0, 40.0, 2.0, 0.0, "kv6/drill.kv6"),
 48: (10, 40, 2.0, 0.3, 30.0, 0.0, 0.0, "kv6/snowball.kv6"),
 55: (4, 12, 3.0, 0.8, 35.0, 3.0, 2.5, "kv6/gl_grenade.kv6"),
 58: (3, 6, 3.0, 1.0, 25.0, 3.0, 0.0, "kv6/projectile_mine.kv6"),
}
# Grenades and thrown: id -> (count, fuse, blast, model)
T = {
 11: (3, 3.0, 4.0, "kv6/grenade.kv6"), 31: (2, 3.0, 4.0, "kv6/classic_grenade.kv6"),
 32: (2, 2.5, 5.0, "kv6/grenade.kv6"), 57: (2, 3.0, 3.5, "kv6/sticky_grenade.kv6"),
 33: (2, 0.0, 3.0, "kv6/molotov.kv6"), 54: (1, 0.0, 4.0, "kv6/chemical_bomb.kv6"),
}
# Deployables: id -> (count, fuse, blast)
D = {16: (1, 0.0, 4.0), 20: (2, 0.0, 3.0), 21: (2, 5.0, 4.0), 51: (2, 0.0, 0.0), 56: (1, 0.0, 0.0), 59: (3, 0.0, 4.0)}
MELEE = {0: (0.6, 2.0), 1: (0.4, 1.0), 2: (0.8, 5.0), 3: (0.8, 7.5), 4: (0.8, 5.0), 24: (0.6, 2.0),
         34: (0.6, 2.0), 44: (0.6, 2.0), 45: (0.8, 7.5), 49: (0.7, 1.5), 50: (0.5, 2.0), 52: (1.0, 1.0)}
no_icon = {39, 40, 27, 28}

def num(v):
    s = repr(float(v))
    return s

def opt(v):
    return "std::nullopt" if v is None else num(v)

out = []
consts = []
for (i, name, cls, cat) in rows:
    c = C[cat]
    f = []  # designated initializer pairs in declaration order
    toolbar = {1: 0, 9: 3, 10: 3, 11: 3, 12: 3, 19: 4, 20: 3, 21: 3, 22: 4, 13: 2, 14: 2, 16: 2, 17: 2, 18: 4, 0: 4}.get(c, 1)
    if i in (29, 48): toolbar = 3
    f.append(("id", str(i))); f.append(("name", f'"{name}"')); f.append(("class_name", f'"{cls}"'))
    f.append(("category", str(c))); f.append(("toolbar", str(toolbar)))
    crng = None; pellets = 1; melee = c == 1; proj = False
    interval = 0.0; clip = 0; reserve = 0; reload = 0.0; bd = 0.0; acc = 0.0
    zacc = None; look = None; up = None; side = None; bloom = None
    blast = 0.0; fuse = 0.0; speed = 0.0; pmodel = ""; scope = False
    mode = None
    if c == 1:
        interval, bd = MELEE[i]; crng = 4.0; mode = 3
    elif i in G:
        g = G[i]; crng = g["range"]; interval = g["interval"]; clip = g["clip"]; reserve = g["reserve"]
        reload = g["reload"]; bd = g["bd"]; acc = g["acc"]; pellets = g.get("pellets", 1)
        zacc = g.get("zacc"); up = g.get("up"); side = g.get("side"); look = g.get("look")
        bloom = g.get("bloom"); scope = g.get("scope", False)
        mode = 2 if scope else 4
    elif i in L:
        clip, reserve, reload, interval, speed, blast, fuse, pmodel = L[i]; proj = True; mode = 4
        if i in (14, 47): bd = 3.0
    elif i in T:
        clip, fuse, blast, pmodel = T[i]; proj = True; interval = 0.5; mode = 0
    elif i in D:
        clip, fuse, blast = D[i]; interval = 0.5
    elif c in (9, 10):
        interval = 0.5; mode = 3
    elif c in (11, 12):
        interval = 0.5; mode = 3
    elif c == 19:
        interval = 0.25; mode = 3
    elif c == 20:
        interval = 0.1; mode = 3
    elif c == 21:
        interval = 0.5; mode = 3
    elif c == 22:
        interval = 1.0
    elif c == 18:
        interval = 0.5
    if crng is not None: f.append(("range", num(crng)))
    if pellets != 1: f.append(("pellets", str(pellets)))
    if melee: f.append(("melee", "true"))
    if proj: f.append(("projectile", "true"))
    if i in oriented: f.append(("oriented_item", "true"))
    if acc: f.append(("accuracy", num(acc)))
    if crng is not None and c != 1: f.append(("hitscan_spread", num(acc)))
    if scope: f.append(("scoped_spread", opt(zacc)))
    if bloom:
        smin, smax, bmin, bmax, per, decay = bloom
        f += [("spread_min_bloom", num(smin)), ("spread_max_bloom", num(smax)), ("bloom_min", num(bmin)),
              ("bloom_max", num(bmax)), ("bloom_per_shot", num(per)), ("bloom_decay_per_second", num(decay)),
              ("has_bloom", "true")]
    if zacc is not None: f.append(("zoomed_accuracy", num(zacc)))
    if look is not None: f.append(("zoomed_look_factor", num(look)))
    if up is not None: f.append(("recoil_up", num(up)))
    if side is not None: f.append(("recoil_side", num(side)))
    if clip:
        f.append(("uses_ammunition", "true")); f.append(("clip_size", str(clip)))
        if reserve: f.append(("reserve", str(reserve)))
        if i == 10: f += [("has_alternative_clip", "true"), ("alternative_clip_size", "1")]
        if reserve: f.append(("shows_reserve", "true"))
    if scope: f += [("has_sight_crosshair", "true"), ("sight_crosshair_kind", "1" if i == 18 else "2")]
    if i in G and not scope: f.append(("dynamic_crosshair", "true"))
    if mode is not None: f.append(("crosshair_mode", str(mode)))
    f.append(("use_interval", num(interval)))
    if reload: f.append(("reload_time", num(reload)))
    if bd: f.append(("block_damage", num(bd)))
    if i == 3 or i == 45: pass
    if blast: f.append(("blast_radius", num(blast)))
    if fuse: f.append(("fuse", num(fuse)))
    if speed: f.append(("projectile_speed", num(speed)))
    if i in G and crng >= 100:
        f += [("tracer", "1"), ("tracer_model", '"kv6/tracer.kv6"')]
    if i in (16, 56): f.append(("tinted", "true"))
    if i in (8, 61): f += [("has_view_model_scale", "true"), ("view_model_scale", "0.9")]
    icon = "" if i in no_icon else f"png/ui/weapons/{name.lower()}.png"
    if icon: f.append(("hud_icon", f'"{icon}"'))
    if pmodel: f.append(("projectile_model", f'"{pmodel}"'))
    if icon: f.append(("ui_images", '{"%s", "%s", "", "", ""}' % (icon, icon)))
    s = S.get(i, ("", "", "", {}))
    sp = shoot_pitch.get(i, 0.0); rp = reload_pitch.get(i, 0.0)
    def cue(g, p):
        if not g and p == 0.0: return None
        return '{"%s", %s, %s}' % (g, num(-p) if p else "0.0", num(p))
    if cue(s[0], sp): f.append(("shoot_sound", cue(s[0], sp)))
    if cue(s[1], rp): f.append(("reload_sound", cue(s[1], rp)))
    if s[2]: f.append(("reload_done_sound", cue(s[2], 0.0)))
    if s[3]:
        cues = ", ".join('"%s"' % s[3].get(k, "") for k in range(13))
        f.append(("cue_sounds", "{" + cues + "}"))
    # named constants
    k = []
    if mode is not None: k.append(("CROSSHAIR_MODE", mode))
    if i == 8: k += [("MINIGUN_SHOOT_SOUND_LENGTH", 0.1), ("MINIGUN_SPIN_UP_TIME", 1.0), ("MINIGUN_SPIN_DOWN_TIME", 1.5)]
    if i == 15: k += [("MG_DEPLOYED_SHOOT_INTERVAL", 0.1), ("MG_UNDEPLOYED_ACCURACY", 0.08)]
    if i == 60: k += [("BURST_SHOTS", 3), ("BURST_PAUSE", 0.35)]
    if c == 14: k += [("THROW_CHARGE_TIME", 1.0)]
    if c == 21: k += [("BLOCK_SUCKER_STAGE_TIME", 0.5), ("BLOCK_SUCKER_SPIN_UP_TIME", 0.5)]
    if c == 20: k += [("PAINT_RADIUS", 1)]
    if c == 22: k += [("DISGUISE_DURATION", 30)]
    if c == 1: k += [("SPRINT_USE", 1)]
    if k:
        consts.append("constexpr RetailWeaponConstant constants_%d[] = {%s};" % (i, ", ".join('{"%s", %s, true}' % (n, num(v)) for n, v in k)))
        f.append(("constants", "constants_%d" % i))
    body = "\n".join("         d.%s = %s;" % (a, b) for a, b in f)
    out.append("    [] {\n         WeaponDefinition d;\n%s\n         return d;\n     }()," % body)

print("""// Generated table: the 65 rows of the weapon and tool catalogue, tool id order.
// Made by scripts/world_catalogs/generate.sh: edit the row lists there.
// The row at index i has id i.
//
// Values that no other code or data fixes were chosen for play balance and are
// kept consistent with the class loadouts and the entity catalogue:
//   - ranges, spreads, bloom, recoil, clip and reserve sizes and reload times of
//     every firearm except the pistol (17), the minigun's and machine gun's use
//     intervals and the spade, super spade, zombie hand and machete damage;
//   - every tool class name, toolbar group, tracer and projectile model path;
//   - launcher speeds, grenade and deployable counts, fuses and blast radii
//     (deployable blasts match their entity rows);
//   - crosshair modes and every named constant except
//     MINIGUN_SHOOT_SOUND_LENGTH and MG_DEPLOYED_SHOOT_INTERVAL;
//   - the view-model scale overrides and the tint flags.
// Icons follow "png/ui/weapons/<lower-case name>.png"; NULL, FAKE_PISTOL,
// SHRAPNEL and ZOMBIE_PREFAB have none.
#include <array>
#include <span>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {
""")
print("\n".join(consts))
print("""
constexpr std::array<WeaponDefinition, weapon_catalog_size> weapon_rows = {""")
print("\n".join(out))
print("""};

static_assert(weapon_rows.size() == 65);

// Localisation keys of the tool descriptions, by tool id.
constexpr std::array<std::string_view, weapon_catalog_size> weapon_description_keys = {
""" + ",\n".join('    "%s_DESCRIPTION"' % r[1] for r in rows) + """};

}  // namespace

std::span<const WeaponDefinition> weapon_catalog() { return weapon_rows; }

std::string_view tool_description_key(std::uint16_t tool) {
    return tool < weapon_description_keys.size() ? weapon_description_keys[tool] : std::string_view{};
}

}  // namespace quarrion::world""")
