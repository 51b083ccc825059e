<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>Col253</name>
    <message>
        <source>Couleur 253 : </source>
        <translation>Colour 253: </translation>
    </message>
</context>
<context>
    <name>Col254</name>
    <message>
        <source>Couleur 254 : </source>
        <translation>Colour 254: </translation>
    </message>
</context>
<context>
    <name>Color</name>
    <message>
        <source>valeur entre 0 et 255</source>
        <translation>value from 0 to 255</translation>
    </message>
</context>
<context>
    <name>CutLine</name>
    <message>
        <source>Cut Line : </source>
        <translation>Cut line: </translation>
    </message>
    <message>
        <source>No de la premiere ligne envoyée sur l&apos;univers 2</source>
        <translation>Number of the first line sent on universe 2</translation>
    </message>
</context>
<context>
    <name>CutPixel</name>
    <message>
        <source>Cut Pixel : </source>
        <translation>Cut pixel: </translation>
    </message>
    <message>
        <source>No du premier pixel envoyé sur l&apos;univers 2</source>
        <translation>Number of the first pixel sent on universe 2</translation>
    </message>
</context>
<context>
    <name>DMXaddr</name>
    <message>
        <source>Adresse DMX :</source>
        <translation>DMX address:</translation>
    </message>
    <message>
        <source> &lt;---&gt;   No Ligne : </source>
        <translation> &lt;---&gt;   Line no.: </translation>
    </message>
</context>
<context>
    <name>DefaultDmx</name>
    <message>
        <source>Défaut DMX : </source>
        <translation>DMX default: </translation>
    </message>
</context>
<context>
    <name>LedType</name>
    <message>
        <source>Données : </source>
        <translation>Data: </translation>
    </message>
</context>
<context>
    <name>LedsOnOff</name>
    <message>
        <source>Total On / Off : </source>
        <translation>Total On / Off: </translation>
    </message>
</context>
<context>
    <name>LedsOnOffBloc</name>
    <message>
        <source>Leds présentes</source>
        <translation>Leds present</translation>
    </message>
    <message>
        <source>Leds absentes</source>
        <translation>Leds missing</translation>
    </message>
</context>
<context>
    <name>Librairies</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>LineInvert</name>
    <message>
        <source>Invert : </source>
        <translation>Invert: </translation>
    </message>
</context>
<context>
    <name>LineSizes</name>
    <message>
        <source>Taille des lignes</source>
        <translation>Line sizes</translation>
    </message>
    <message>
        <source>Total :</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>Total Leds : %1 max:%2</source>
        <translation>Total Leds: %1 max: %2</translation>
    </message>
</context>
<context>
    <name>CardHistoryDialog</name>
    <message>
        <source>Historique de la carte %1 %2</source>
        <translation>History of card %1 %2</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Leds</source>
        <translation>LEDs</translation>
    </message>
    <message>
        <source>(illisible)</source>
        <translation>(unreadable)</translation>
    </message>
    <message>
        <source>Aucune configuration conservée pour cette carte.</source>
        <translation>No configuration kept for this card.</translation>
    </message>
    <message>
        <source>Écrire dans la carte</source>
        <translation>Write into the card</translation>
    </message>
    <message>
        <source>Fermer</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Nom</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Historique…</source>
        <translation>History…</translation>
    </message>
    <message>
        <source>Carte réseau : pas d&apos;historique</source>
        <translation>Network card: no history</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (%2)</source>
        <translation>&apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>Configuration écrite dans %1</source>
        <translation>Configuration written to %1</translation>
    </message>
    <message>
        <source>Listes écrites dans %1 : %2 lignes</source>
        <translation>Lists written to %1: %2 lines</translation>
    </message>
    <message>
        <source>Lignes CSV écrites dans %1 : %2 lignes</source>
        <translation>CSV lines written to %1: %2 lines</translation>
    </message>
    <message>
        <source>Image %2 écrite dans %1</source>
        <translation>Picture %2 written to %1</translation>
    </message>
    <message>
        <source>Configuration envoyée à %1 par le réseau</source>
        <translation>Configuration sent to %1 over the network</translation>
    </message>
    <message>
        <source>Listes envoyées à %1 par le réseau : %2 lignes</source>
        <translation>Lists sent to %1 over the network: %2 lines</translation>
    </message>
    <message>
        <source>Listes envoyées à %1 par USB (%2 octets), en attente de la carte</source>
        <translation>Lists sent to %1 over USB (%2 bytes), waiting for the card</translation>
    </message>
    <message>
        <source>%1 ne répond pas : vérifier la ligne DMX, l&apos;adresse (UID) de la carte et son alimentation</source>
        <translation>%1 does not answer: check the DMX line, the card&apos;s address (UID) and its power</translation>
    </message>
    <message>
        <source>%1 : écriture incomplète (%2 pages sur %3 acquittées) ; la carte n&apos;a peut-être rien enregistré. Vérifier la ligne DMX et l&apos;alimentation de la carte, puis recommencer.</source>
        <translation>%1: incomplete write (%2 of %3 pages acknowledged); the card may have stored nothing. Check the DMX line and the card&apos;s power, then try again.</translation>
    </message>
    <message>
        <source>%1 : envoi impossible par USB ; vérifier le câble USB de la carte</source>
        <translation>%1: cannot send over USB; check the card&apos;s USB cable</translation>
    </message>
    <message>
        <source>%1 : réseau inactif (option réseau)</source>
        <translation>%1: network off (network option)</translation>
    </message>
    <message>
        <source>« %1 » n&apos;existe pas pour la carte USB</source>
        <translation>“%1” does not exist for the USB card</translation>
    </message>
    <message>
        <source>« %1 » n&apos;existe que pour les cartes réseau</source>
        <translation>“%1” exists for network cards only</translation>
    </message>
    <message>
        <source>« %1 » n&apos;existe pas pour le modèle %2</source>
        <translation>“%1” does not exist for model %2</translation>
    </message>
    <message>
        <source>MAJ demandée à %1</source>
        <translation>Update requested from %1</translation>
    </message>
    <message>
        <source>getProg demandé à %1</source>
        <translation>getProg requested from %1</translation>
    </message>
    <message>
        <source>Carte reliée par USB (%1)</source>
        <translation>Card connected over USB (%1)</translation>
    </message>
    <message>
        <source>Impossible de lire la configuration %1.</source>
        <translation>Cannot read the configuration %1.</translation>
    </message>
    <message>
        <source>Version chargée pour %1 : « Envoi Config » l&apos;écrit dans la carte</source>
        <translation>Version loaded for %1: “Send Config” writes it into the card</translation>
    </message>
    <message>
        <source>Écrire la configuration du %1 (%2) dans la carte %3 %4 ?</source>
        <translation>Write the configuration of %1 (%2) into card %3 %4?</translation>
    </message>
    <message>
        <source>*** La carte ne répond pas ***</source>
        <translation>*** The card does not answer ***</translation>
    </message>
    <message>
        <source>Configuration non destinée à cette carte</source>
        <translation>This configuration is not meant for this card</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte ne peut pas être conservée (%1) : rien n&apos;est envoyé.</source>
        <translation>The card&apos;s current configuration cannot be kept (%1): nothing is sent.</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte %1 ne se lit pas entière et ce fichier n&apos;en change que certains champs : rien n&apos;est envoyé.</source>
        <translation>The current configuration of card %1 does not read whole and this file changes only some of its fields: nothing is sent.</translation>
    </message>
    <message>
        <source>Configuration de la carte inconnue : rien n&apos;est envoyé</source>
        <translation>The card&apos;s configuration is unknown: nothing is sent</translation>
    </message>
    <message>
        <source>Carte réseau : modifier la ligne du tableau puis « Flasher la carte »</source>
        <translation>Network card: edit its row in the table, then « Flash the card »</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Annuler : %1</source>
        <translation>Undo %1</translation>
    </message>
    <message>
        <source>Rétablir</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Rétablir : %1</source>
        <translation>Redo %1</translation>
    </message>
    <message>
        <source>Édition</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source> DMX </source>
        <translation> DMX </translation>
    </message>
    <message>
        <source> Mémoires </source>
        <translation>Memories</translation>
    </message>
    <message>
        <source>Adr.</source>
        <translation>addr.</translation>
    </message>
    <message>
        <source>Adresses DMX</source>
        <translation>DMX Address</translation>
    </message>
    <message>
        <source>Aide</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Anglais</source>
        <translation>English</translation>
    </message>
    <message>
        <source>BlackOut</source>
        <translation>BlackOut</translation>
    </message>
    <message>
        <source>Canal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Choix de la librairie :</source>
        <translation>Choose library</translation>
    </message>
    <message>
        <source>Coller</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Coller le Presse Papier dans les valeurs de 8 ou 16 canaux </source>
        <translation>Paste Clipboard in 8 or 16 channels</translation>
    </message>
    <message>
        <source>Copie des 8 premiers canaux DMX</source>
        <translation>copy first 8 DMX channels</translation>
    </message>
    <message>
        <source>Crée une nouvelle mémoire avec les valeurs en cours </source>
        <translation>Create a new memory with current values</translation>
    </message>
    <message>
        <source>Droite à Gauche</source>
        <translation>Side to side</translation>
    </message>
    <message>
        <source>Décalages</source>
        <translation>Shifting functions</translation>
    </message>
    <message>
        <source>Efface la mémoire en cours</source>
        <translation>Delete current memory</translation>
    </message>
    <message>
        <source>Effacer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Effets sur les  lignes</source>
        <translation>Lines effects</translation>
    </message>
    <message>
        <source>Enregistre les nouvelles valeurs de la mémoire en cours</source>
        <translation>Save new values in current memory</translation>
    </message>
    <message>
        <source>Enregistrer</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Enregistrer les listes</source>
        <translation>Save lists</translation>
    </message>
    <message>
        <source>Enregistrer sous</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>Envoi Liste</source>
        <translation>Send List</translation>
    </message>
    <message>
        <source>Erreur à l&apos;ouverture du fichier : </source>
        <translation>Error opening file</translation>
    </message>
    <message>
        <source>Eteint</source>
        <translation>shutdown</translation>
    </message>
    <message>
        <source>Fichier</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Flasher Listes</source>
        <translation>Flash Lists</translation>
    </message>
    <message>
        <source>Français</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Identifier</source>
        <translation>Identify</translation>
    </message>
    <message>
        <source>Jouer la liste courante</source>
        <translation>Play current List</translation>
    </message>
    <message>
        <source>Langue</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Librairies</source>
        <translation>Libraries</translation>
    </message>
    <message>
        <source>Ligne</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Liste -&gt; PressPapier</source>
        <translation>List -&gt; Clipboard</translation>
    </message>
    <message>
        <source>Liste &lt;- PressPapier</source>
        <translation>List &lt;- Clipboard</translation>
    </message>
    <message>
        <source>Listes</source>
        <translation>Lists</translation>
    </message>
    <message>
        <source>Modulation Signal &lt;b&gt;Sinus&lt;/b&gt;</source>
        <translation>Sine wave modulation</translation>
    </message>
    <message>
        <source>Modulation Signal &lt;b&gt;carré&lt;/b&gt;</source>
        <translation>Square wave modulation</translation>
    </message>
    <message>
        <source>Modulation Signal &lt;b&gt;triangle&lt;/b&gt;</source>
        <translation>Triangle wave modulation</translation>
    </message>
    <message>
        <source>Montage en S</source>
        <translation>S Mount</translation>
    </message>
    <message>
        <source>Mémoires</source>
        <translation>Memories</translation>
    </message>
    <message>
        <source>N. Lignes</source>
        <translation>Lines N.</translation>
    </message>
    <message>
        <source>Nom</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nom :</source>
        <translation>Name :</translation>
    </message>
    <message>
        <source>Nombre total de leds programmées</source>
        <translation>Number of programmed Leds</translation>
    </message>
    <message>
        <source>Nombre total de lignes programmées</source>
        <translation>Number of programmed Lines</translation>
    </message>
    <message>
        <source>Nouveau</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Nouveau show</source>
        <translation>New Show</translation>
    </message>
    <message>
        <source>Nouvelle</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Nouvelle Mémoire</source>
        <translation>New Memory</translation>
    </message>
    <message>
        <source>Numéro</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Outils principaux</source>
        <translation>Main tools</translation>
    </message>
    <message>
        <source>Ouvrir</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Ouvrir un fichier</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Rideau&lt;br&gt;</source>
        <translation>Center to side</translation>
    </message>
    <message>
        <source>Scan RDM</source>
        <translation>RDM Scan</translation>
    </message>
    <message>
        <source>Selectionner une ligne dans le tableau</source>
        <translation>Select a line first</translation>
    </message>
    <message>
        <source>Sorties DMX</source>
        <translation>Dmx Out</translation>
    </message>
    <message>
        <source>Toutes les lignes regroupées sur sortie 1</source>
        <translation>All lines gouped on Out 1</translation>
    </message>
    <message>
        <source>Trier A-&gt;Z</source>
        <translation>Sort A-&gt;Z</translation>
    </message>
    <message>
        <source>Trier Z-&gt;A</source>
        <translation>Sort Z-&gt;A</translation>
    </message>
    <message>
        <source>Vider Table</source>
        <translation>Clear Table</translation>
    </message>
    <message>
        <source>Voir la simulation</source>
        <translation>View simulation</translation>
    </message>
    <message>
        <source>canaux</source>
        <translation>channels</translation>
    </message>
    <message>
        <source>effacer</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>entrer un nom:</source>
        <translation>Enter Name :</translation>
    </message>
    <message>
        <source>forme &lt;b&gt;crénaux&lt;/b&gt;</source>
        <translation>&lt;b&gt;square&lt;/b&gt; wave</translation>
    </message>
    <message>
        <source>forme &lt;b&gt;triangle&lt;/b&gt;</source>
        <translation>&lt;b&gt;triangle&lt;/b&gt; wave</translation>
    </message>
    <message>
        <source>forme &lt;b&gt;Sinus&lt;/b&gt;</source>
        <translation>&lt;b&gt;sine&lt;/b&gt; wave</translation>
    </message>
    <message>
        <source>Immédiate</source>
        <translation>Immediate</translation>
    </message>
    <message>
        <source>DMX</source>
        <translation>DMX</translation>
    </message>
    <message>
        <source>Recopie</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Recopie des 16 premiers canaux sur tout l&apos;univers DMX</source>
        <translation>Repeat the first 16 channels over the whole DMX universe</translation>
    </message>
    <message>
        <source>Export Sunlite Suite 3</source>
        <translation>Export Sunlite Suite 3</translation>
    </message>
    <message>
        <source> RDM/Config </source>
        <translation> RDM/Config </translation>
    </message>
    <message>
        <source>config</source>
        <translation>config</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>N. Leds</source>
        <translation>Leds N.</translation>
    </message>
    <message>
        <source>L 1</source>
        <translation>L 1</translation>
    </message>
    <message>
        <source>L 2</source>
        <translation>L 2</translation>
    </message>
    <message>
        <source>L 3</source>
        <translation>L 3</translation>
    </message>
    <message>
        <source>L 4</source>
        <translation>L 4</translation>
    </message>
    <message>
        <source>L 5</source>
        <translation>L 5</translation>
    </message>
    <message>
        <source>L 6</source>
        <translation>L 6</translation>
    </message>
    <message>
        <source>L 7</source>
        <translation>L 7</translation>
    </message>
    <message>
        <source>L 8</source>
        <translation>L 8</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>Modèle</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Écrit toutes les listes du show dans la carte choisie : double-cliquer sa ligne dans le tableau pour la choisir</source>
        <translation>Writes every list of the show into the chosen card: double-click its row in the table to choose it</translation>
    </message>
    <message>
        <source>Envoie une image à la carte de la ligne sélectionnée (Ctrl+I montre aussi « Envoi Image » dans le menu Fichier)</source>
        <translation>Sends a picture to the card of the selected row (Ctrl+I also shows “Send Image” in the File menu)</translation>
    </message>
    <message>
        <source>Double-cliquer la ligne d&apos;une carte pour la choisir pour « Flasher Listes »</source>
        <translation>Double-click a card&apos;s row to choose it for “Flash Lists”</translation>
    </message>
    <message>
        <source>Carte réseau : pas d&apos;envoi d&apos;image</source>
        <translation>Network card: no picture sending</translation>
    </message>
    <message>
        <source>Carte pour « Flasher Listes » : aucune (double-cliquer la ligne d&apos;une carte)</source>
        <translation>Card for “Flash Lists”: none (double-click a card&apos;s row)</translation>
    </message>
    <message>
        <source>Carte pour « Flasher Listes » : %1 (%2)</source>
        <translation>Card for “Flash Lists”: %1 (%2)</translation>
    </message>
    <message>
        <source>sans nom</source>
        <translation>no name</translation>
    </message>
    <message>
        <source>librairies</source>
        <translation>libraries</translation>
    </message>
    <message>
        <source>Tps</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Envoi Image</source>
        <translation>Send Image</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Documentation</translation>
    </message>
    <message>
        <source>Copier les valeurs des 16 canaux DMX dans le Presse Papier</source>
        <translation>Copy the 16 DMX channel values to the Clipboard</translation>
    </message>
    <message>
        <source>Scan Terminé</source>
        <translation>Scan finished</translation>
    </message>
    <message>
        <source>Scan Terminé : Rien trouvé</source>
        <translation>Scan finished: nothing found</translation>
    </message>
    <message>
        <source>Init Carte</source>
        <translation>Card init</translation>
    </message>
    <message>
        <source>page: %1</source>
        <translation>page: %1</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Taille trop grande : %1 octets (max %2)</source>
        <translation>Size too large: %1 bytes (max %2)</translation>
    </message>
    <message>
        <source>Trop de mémoires : %1 lignes au plus</source>
        <translation>Too many memories: %1 lines at most</translation>
    </message>
    <message>
        <source>Err taille de lignes</source>
        <translation>Err: lines of unequal length</translation>
    </message>
    <message>
        <source>Err valeur ligne %1 : &quot;%2&quot; (entier de 0 à 255)</source>
        <translation>Err value line %1: &quot;%2&quot; (integer from 0 to 255)</translation>
    </message>
    <message>
        <source>Fichier trop grand : %1 octets de données au plus</source>
        <translation>File too large: %1 data bytes at most</translation>
    </message>
    <message>
        <source>Plus de %1 cartes réseau ont répondu : les autres ne sont pas listées</source>
        <translation>More than %1 network cards answered: the others are not listed</translation>
    </message>
    <message>
        <source>Pas d&apos;interface DMX</source>
        <translation>No DMX interface</translation>
    </message>
    <message>
        <source>Scan arrêté : %1 cartes au plus</source>
        <translation>Scan stopped: %1 cards at most</translation>
    </message>
    <message>
        <source>Scan arrêté : plus de %1 minutes</source>
        <translation>Scan stopped: more than %1 minutes</translation>
    </message>
    <message>
        <source>Fichier trop grand : %1 octets au plus</source>
        <translation>File too large: %1 bytes at most</translation>
    </message>
    <message>
        <source>Fichier vide</source>
        <translation>Empty file</translation>
    </message>
    <message>
        <source>Image vide</source>
        <translation>Empty image</translation>
    </message>
    <message>
        <source>Image trop grande : %1 x %2 = %3 pixels, %4 pixels au plus</source>
        <translation>Image too large: %1 x %2 = %3 pixels, %4 pixels at most</translation>
    </message>
    <message>
        <source>Mode inconnu : %1</source>
        <translation>Unknown mode: %1</translation>
    </message>
    <message>
        <source>Pas d&apos;effet</source>
        <translation>No effect</translation>
    </message>
    <message>
        <source>Pas de modulation</source>
        <translation>No modulation</translation>
    </message>
    <message>
        <source>Modulation %1 sur canal %2&lt;br&gt;Valeur 1: %3&amp;nbsp; Valeur 2: %4</source>
        <translation>Modulation %1 on channel %2&lt;br&gt;Value 1: %3&amp;nbsp; Value 2: %4</translation>
    </message>
    <message>
        <source>Ouverture : </source>
        <translation>Opening: </translation>
    </message>
    <message>
        <source>Fichier config illisible, mis de côté sous %1</source>
        <translation>Unreadable config file, kept aside as %1</translation>
    </message>
    <message>
        <source>Données modifiées.</source>
        <translation>The show has been modified.</translation>
    </message>
    <message>
        <source>Voulez vous enregistrer les modifications?</source>
        <translation>Do you want to save your changes?</translation>
    </message>
    <message>
        <source>Nombre de leds sur la sortie %1</source>
        <translation>Number of Leds on output %1</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>Config</translation>
    </message>
    <message>
        <source>Flasher la carte</source>
        <translation>Flash the card</translation>
    </message>
    <message>
        <source>Recopier config</source>
        <translation>Copy config</translation>
    </message>
    <message>
        <source>MAJ</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Liste: %1</source>
        <translation>List: %1</translation>
    </message>
    <message>
        <source>Nombre de lignes: %1</source>
        <translation>Number of lines: %1</translation>
    </message>
    <message>
        <source>Carte JSON : utiliser Config</source>
        <translation>JSON card: use Config</translation>
    </message>
    <message>
        <source>Envoi de la configuration</source>
        <translation>Sending the configuration</translation>
    </message>
    <message>
        <source>Err Ouverture de fichier</source>
        <translation>Err opening file</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Réseau inactif</source>
        <translation>Network off</translation>
    </message>
    <message>
        <source>Envoi ligne %1</source>
        <translation>Sending line %1</translation>
    </message>
    <message>
        <source>Cannot load %1.</source>
        <translation>Cannot load %1.</translation>
    </message>
    <message>
        <source>Image Viewer</source>
        <translation>Image Viewer</translation>
    </message>
    <message>
        <source> Numéro d&apos;image :</source>
        <translation> Image number:</translation>
    </message>
    <message>
        <source>Numéro d&apos;image</source>
        <translation>Image number</translation>
    </message>
    <message>
        <source>Choix de l&apos;effet</source>
        <translation>Effect choice</translation>
    </message>
    <message>
        <source>Couleur 1</source>
        <translation>Colour 1</translation>
    </message>
    <message>
        <source>Dimmer</source>
        <translation>Dimmer</translation>
    </message>
    <message>
        <source>Vitesse</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Taille</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Espacement</source>
        <translation>Spacing</translation>
    </message>
    <message>
        <source>Couleur (2) de Fond</source>
        <translation>Background colour (2)</translation>
    </message>
    <message>
        <source>Dimmer Couleur de Fond</source>
        <translation>Background colour dimmer</translation>
    </message>
    <message>
        <source>Val max</source>
        <translation>Max value</translation>
    </message>
    <message>
        <source>Roll</source>
        <translation>Roll</translation>
    </message>
    <message>
        <source>Ouverture</source>
        <translation>Opening</translation>
    </message>
    <message>
        <source>Rouge</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Vert</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Bleu</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Validation</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Activer/Désactiver</source>
        <translation>On/Off</translation>
    </message>
    <message>
        <source>couleur 1</source>
        <translation>colour 1</translation>
    </message>
    <message>
        <source>couleur 2</source>
        <translation>colour 2</translation>
    </message>
    <message>
        <source>couleur 3</source>
        <translation>colour 3</translation>
    </message>
    <message>
        <source>L&apos;adresse DMX doit être à 1</source>
        <translation>The DMX address must be 1</translation>
    </message>
    <message>
        <source>Inserer une ligne</source>
        <translation>Insert a line</translation>
    </message>
    <message>
        <source>Copier la ligne</source>
        <translation>Copy the line</translation>
    </message>
</context>
<context>
    <name>Map</name>
    <message>
        <source>Patch Sortie : </source>
        <translation>Output patch: </translation>
    </message>
</context>
<context>
    <name>MapLine</name>
    <message>
        <source>Param :</source>
        <translation>Param:</translation>
    </message>
    <message>
        <source>valeur canal ou formule ex: 3*m+15 avec m=numéro de machine</source>
        <translation>channel value or formula, e.g. 3*m+15 with m = machine number</translation>
    </message>
    <message>
        <source>valeur entre 0 et 255</source>
        <translation>value from 0 to 255</translation>
    </message>
    <message>
        <source>non utilisé</source>
        <translation>not used</translation>
    </message>
    <message>
        <source>Description :</source>
        <translation>Description:</translation>
    </message>
</context>
<context>
    <name>MasterMode</name>
    <message>
        <source>Mode : </source>
        <translation>Mode: </translation>
    </message>
</context>
<context>
    <name>Modele</name>
    <message>
        <source>&lt;b&gt;Glintrow Tessa&lt;/b&gt;</source>
        <translation>&lt;b&gt;Glintrow Tessa&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Glintrow Orvi&lt;/b&gt;&lt;br&gt;max 800 Leds / 8 lines</source>
        <translation>&lt;b&gt;Glintrow Orvi&lt;/b&gt;&lt;br&gt;max 800 Leds / 8 lines</translation>
    </message>
    <message>
        <source>&lt;b&gt;Glintrow Lumo&lt;/b&gt;&lt;br&gt;250 leds ou 256 canaux DMX&lt;br&gt;8 lignes</source>
        <translation>&lt;b&gt;Glintrow Lumo&lt;/b&gt;&lt;br&gt;250 leds or 256 DMX channels&lt;br&gt;8 lines</translation>
    </message>
    <message>
        <source>&lt;b&gt;Calculateur&lt;/b&gt;</source>
        <translation>&lt;b&gt;Controller&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;carte&lt;/b&gt;&lt;br&gt;max ... leds / . lignes</source>
        <translation>&lt;b&gt;card&lt;/b&gt;&lt;br&gt;max ... leds / . lines</translation>
    </message>
</context>
<context>
    <name>Montage</name>
    <message>
        <source>Montage : </source>
        <translation>Mounting: </translation>
    </message>
    <message>
        <source>Lignes regroupées</source>
        <translation>Grouped lines</translation>
    </message>
</context>
<context>
    <name>NbrLines</name>
    <message>
        <source>Nbr lignes : </source>
        <translation>Lines: </translation>
    </message>
    <message>
        <source>Valeur Max %1</source>
        <translation>Max value %1</translation>
    </message>
</context>
<context>
    <name>NomCarte</name>
    <message>
        <source>Nom : </source>
        <translation>Name: </translation>
    </message>
</context>
<context>
    <name>OutLineList</name>
    <message>
        <source>Liste des lignes qzr attribuées à cette sortie ex : 1,2</source>
        <translation>Show lines sent to this output, e.g. 1,2</translation>
    </message>
</context>
<context>
    <name>OutLines</name>
    <message>
        <source>Configuration &lt;br&gt;lignes : </source>
        <translation>Line&lt;br&gt;configuration: </translation>
    </message>
</context>
<context>
    <name>OutMode</name>
    <message>
        <source>Sortie : </source>
        <translation>Output: </translation>
    </message>
</context>
<context>
    <name>PeriodeLed</name>
    <message>
        <source>Periode Led : </source>
        <translation>Led period: </translation>
    </message>
    <message>
        <source>Temps entre 2 trames (valeur entre %1 et %2</source>
        <translation>Time between 2 frames (value from %1 to %2)</translation>
    </message>
</context>
<context>
    <name>QmlConfig</name>
    <message>
        <source>Carte USB absente : vérifier son câble USB</source>
        <translation>USB card missing: check its USB cable</translation>
    </message>
    <message>
        <source>Configuration illisible</source>
        <translation>Unreadable configuration</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte ne peut pas être conservée (%1) : rien n&apos;est envoyé.</source>
        <translation>The card&apos;s current configuration cannot be kept (%1): nothing is sent.</translation>
    </message>
    <message>
        <source>du fichier %1</source>
        <translation>from file %1</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte n&apos;a pas été lue.</source>
        <translation>The card&apos;s current configuration has not been read.</translation>
    </message>
    <message>
        <source>Aucune différence de nom, d&apos;adresse ni de tailles de lignes.</source>
        <translation>No difference in name, address or line sizes.</translation>
    </message>
    <message>
        <source>Différences :
%1</source>
        <translation>Differences:
%1</translation>
    </message>
    <message>
        <source>Écrire la configuration %1 dans la carte %2 ?</source>
        <translation>Write the configuration %1 into card %2?</translation>
    </message>
    <message>
        <source>Configuration incomplète</source>
        <translation>Incomplete configuration</translation>
    </message>
    <message>
        <source>Trame série incomplète : relire la configuration</source>
        <translation>Broken serial frame: read the configuration again</translation>
    </message>
    <message>
        <source>de la carte %1</source>
        <translation>from card %1</translation>
    </message>
    <message>
        <source>Write List %1 bytes : OK</source>
        <translation>Write List %1 bytes : OK</translation>
    </message>
    <message>
        <source>Aucune configuration à enregistrer : lire la carte ou ouvrir un fichier.</source>
        <translation>No configuration to save: read the card or open a file.</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Lire la configuration de la carte</source>
        <translation>Read the configuration from the card</translation>
    </message>
    <message>
        <source>Lire Config</source>
        <translation>Read Config</translation>
    </message>
    <message>
        <source>Ecrire la configuration dans la carte</source>
        <translation>Write the configuration into the card</translation>
    </message>
    <message>
        <source>Envoi Config</source>
        <translation>Send Config</translation>
    </message>
    <message>
        <source>Envoi Liste</source>
        <translation>Send List</translation>
    </message>
    <message>
        <source>Lire un fichier de configuration présent sur l&apos;ordinateur</source>
        <translation>Read a configuration file from the computer</translation>
    </message>
    <message>
        <source>Ouvrir Fichier</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Ecrire la configuration dans l&apos;ordinateur</source>
        <translation>Save the configuration on the computer</translation>
    </message>
    <message>
        <source>Ecrire fichier</source>
        <translation>Save File</translation>
    </message>
    <message>
        <source>Version :</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Lecture Config</source>
        <translation>Reading Config</translation>
    </message>
    <message>
        <source>Init Carte : Pas de réponse</source>
        <translation>Card init: no answer</translation>
    </message>
    <message>
        <source>Configuration non destinée à cette carte</source>
        <translation>This configuration is not meant for this card</translation>
    </message>
    <message>
        <source>no current config</source>
        <translation>no current config</translation>
    </message>
    <message>
        <source>Write Config %1 bytes</source>
        <translation>Write Config %1 bytes</translation>
    </message>
    <message>
        <source>Write Config %1 bytes : OK</source>
        <translation>Write Config %1 bytes : OK</translation>
    </message>
    <message>
        <source>... RESET ...</source>
        <translation>... RESET ...</translation>
    </message>
    <message>
        <source>Init Carte</source>
        <translation>Card init</translation>
    </message>
    <message>
        <source>Init Carte : Err</source>
        <translation>Card init: Err</translation>
    </message>
    <message>
        <source>page: %1</source>
        <translation>page: %1</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Err</source>
        <translation>Err</translation>
    </message>
    <message>
        <source>Write List %1 bytes</source>
        <translation>Write List %1 bytes</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>JSON Files (*.json)</source>
        <translation>JSON Files (*.json)</translation>
    </message>
    <message>
        <source>Invalid JSON...</source>
        <translation>Invalid JSON...</translation>
    </message>
    <message>
        <source>Enregistrer sous</source>
        <translation>Save As</translation>
    </message>
</context>
<context>
    <name>ShowCommands</name>
    <message>
        <source>nouvelle mémoire</source>
        <translation>new memory</translation>
    </message>
    <message>
        <source>enregistrer la mémoire</source>
        <translation>record memory</translation>
    </message>
    <message>
        <source>effacer la mémoire</source>
        <translation>delete memory</translation>
    </message>
    <message>
        <source>trier A-&gt;Z</source>
        <translation>sort A-&gt;Z</translation>
    </message>
    <message>
        <source>trier Z-&gt;A</source>
        <translation>sort Z-&gt;A</translation>
    </message>
    <message>
        <source>monter la mémoire</source>
        <translation>move memory up</translation>
    </message>
    <message>
        <source>descendre la mémoire</source>
        <translation>move memory down</translation>
    </message>
    <message>
        <source>insérer une ligne</source>
        <translation>insert a line</translation>
    </message>
    <message>
        <source>coller la mémoire</source>
        <translation>paste memory</translation>
    </message>
    <message>
        <source>coller la liste</source>
        <translation>paste list</translation>
    </message>
    <message>
        <source>déposer les mémoires</source>
        <translation>drop memories</translation>
    </message>
    <message>
        <source>déplacer les mémoires</source>
        <translation>move memories</translation>
    </message>
    <message>
        <source>déposer la liste</source>
        <translation>drop list</translation>
    </message>
    <message>
        <source>renommer la mémoire</source>
        <translation>rename memory</translation>
    </message>
    <message>
        <source>changer la durée</source>
        <translation>change duration</translation>
    </message>
    <message>
        <source>modifier la mémoire</source>
        <translation>edit memory</translation>
    </message>
    <message>
        <source>nouvelle liste</source>
        <translation>new list</translation>
    </message>
    <message>
        <source>effacer la liste</source>
        <translation>delete list</translation>
    </message>
    <message>
        <source>renommer la liste</source>
        <translation>rename list</translation>
    </message>
</context>
<context>
    <name>configDialog</name>
    <message>
        <source>Configuration illisible</source>
        <translation>Unreadable configuration</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte ne peut pas être conservée (%1) : rien n&apos;est envoyé.</source>
        <translation>The card&apos;s current configuration cannot be kept (%1): nothing is sent.</translation>
    </message>
    <message>
        <source>du fichier %1</source>
        <translation>from file %1</translation>
    </message>
    <message>
        <source>La configuration actuelle de la carte n&apos;a pas été lue.</source>
        <translation>The card&apos;s current configuration has not been read.</translation>
    </message>
    <message>
        <source>Aucune différence de nom, d&apos;adresse ni de tailles de lignes.</source>
        <translation>No difference in name, address or line sizes.</translation>
    </message>
    <message>
        <source>Différences :
%1</source>
        <translation>Differences:
%1</translation>
    </message>
    <message>
        <source>Écrire la configuration %1 dans la carte %2 ?</source>
        <translation>Write the configuration %1 into card %2?</translation>
    </message>
    <message>
        <source>no current config</source>
        <translation>no current config</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Carte 8 sorties</source>
        <translation>8-output card</translation>
    </message>
    <message>
        <source>SaveConfig</source>
        <translation>SaveConfig</translation>
    </message>
    <message>
        <source>Load Config</source>
        <translation>Load Config</translation>
    </message>
    <message>
        <source>Copier la config</source>
        <translation>Copy config</translation>
    </message>
    <message>
        <source>Copie la configuration (JSON) dans le presse-papier</source>
        <translation>Copies the configuration (JSON) to the clipboard</translation>
    </message>
    <message>
        <source>Nbr Leds</source>
        <translation>Led count</translation>
    </message>
    <message>
        <source>Start offset</source>
        <translation>Start offset</translation>
    </message>
    <message>
        <source>Total leds :</source>
        <translation>Total leds:</translation>
    </message>
    <message>
        <source>Test Longueur de ligne :</source>
        <translation>Line length test:</translation>
    </message>
    <message>
        <source>leds</source>
        <translation>leds</translation>
    </message>
    <message>
        <source>Max :</source>
        <translation>Max:</translation>
    </message>
    <message>
        <source>Montage</source>
        <translation>Mounting</translation>
    </message>
    <message>
        <source>Sorties regroupees</source>
        <translation>Grouped outputs</translation>
    </message>
    <message>
        <source>Montage S</source>
        <translation>S mount</translation>
    </message>
    <message>
        <source>Données</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Rafraichissement (ms)</source>
        <translation>Refresh (ms)</translation>
    </message>
    <message>
        <source>Nombre de Lignes :</source>
        <translation>Number of Lines:</translation>
    </message>
    <message>
        <source>Général</source>
        <translation>General</translation>
    </message>
    <message>
        <source>UID :</source>
        <translation>UID:</translation>
    </message>
    <message>
        <source>Version :</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Nom :</source>
        <translation>Name :</translation>
    </message>
    <message>
        <source>Adresse DMX :</source>
        <translation>DMX address:</translation>
    </message>
    <message>
        <source>N° ligne :</source>
        <translation>Line no.:</translation>
    </message>
    <message>
        <source>Mode :</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Master + Slave</source>
        <translation>Master + Slave</translation>
    </message>
    <message>
        <source>DMX Default</source>
        <translation>DMX Default</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Play List</source>
        <translation>Play List</translation>
    </message>
    <message>
        <source>Adresse IP :</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Pixel cut</source>
        <translation>Pixel cut</translation>
    </message>
    <message>
        <source>1er pixel du 2ième univers DMX</source>
        <translation>First pixel of the 2nd DMX universe</translation>
    </message>
    <message>
        <source>Ligne coupure</source>
        <translation>Cut line</translation>
    </message>
    <message>
        <source>N° de la première ligne sur l&apos;univers DMX 2</source>
        <translation>Number of the first line on DMX universe 2</translation>
    </message>
    <message>
        <source>Col 253 RGBW</source>
        <translation>Col 253 RGBW</translation>
    </message>
    <message>
        <source>Couleur 253 : Rouge</source>
        <translation>Colour 253: Red</translation>
    </message>
    <message>
        <source>Couleur 253 : Vert</source>
        <translation>Colour 253: Green</translation>
    </message>
    <message>
        <source>Couleur 253 : Bleu</source>
        <translation>Colour 253: Blue</translation>
    </message>
    <message>
        <source>Couleur 253 : Blanc</source>
        <translation>Colour 253: White</translation>
    </message>
    <message>
        <source>Col 254 RGBW</source>
        <translation>Col 254 RGBW</translation>
    </message>
    <message>
        <source>Couleur 254 : Rouge</source>
        <translation>Colour 254: Red</translation>
    </message>
    <message>
        <source>Couleur 254 : Vert</source>
        <translation>Colour 254: Green</translation>
    </message>
    <message>
        <source>Couleur 254 : Bleu</source>
        <translation>Colour 254: Blue</translation>
    </message>
    <message>
        <source>Couleur 254 : Blanc</source>
        <translation>Colour 254: White</translation>
    </message>
    <message>
        <source>Inversion sens</source>
        <translation>Reverse direction</translation>
    </message>
    <message>
        <source>Sortie :</source>
        <translation>Output:</translation>
    </message>
    <message>
        <source>Led</source>
        <translation>Led</translation>
    </message>
    <message>
        <source>DMX</source>
        <translation>DMX</translation>
    </message>
    <message>
        <source>Lire Config</source>
        <translation>Read Config</translation>
    </message>
    <message>
        <source>Flasher Config</source>
        <translation>Flash Config</translation>
    </message>
    <message>
        <source>%1 Leds Max</source>
        <translation>%1 Leds Max</translation>
    </message>
    <message>
        <source>Mode Led Impossible en &quot;master&quot;</source>
        <translation>Led mode impossible in &quot;master&quot;</translation>
    </message>
    <message>
        <source>à %1</source>
        <translation>to %1</translation>
    </message>
    <message>
        <source>*** La carte ne répond pas ***</source>
        <translation>*** The card does not answer ***</translation>
    </message>
    <message>
        <source>reçu config</source>
        <translation>config received</translation>
    </message>
    <message>
        <source>Entrer le nombre de lignes entre 1 et 128</source>
        <translation>Enter a number of lines from 1 to 128</translation>
    </message>
    <message>
        <source>Err : Adresse entre 1 et 504</source>
        <translation>Err: address from 1 to 504</translation>
    </message>
    <message>
        <source>... RESET ...</source>
        <translation>... RESET ...</translation>
    </message>
    <message>
        <source>Init Carte</source>
        <translation>Card init</translation>
    </message>
    <message>
        <source>Init Carte : Err</source>
        <translation>Card init: Err</translation>
    </message>
    <message>
        <source>Err à l&apos;initialisation de la carte</source>
        <translation>Err while initialising the card</translation>
    </message>
    <message>
        <source>page: %1</source>
        <translation>page: %1</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Err</source>
        <translation>Err</translation>
    </message>
    <message>
        <source>Enregistrer sous</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>JSON Files (*.json)</source>
        <translation>JSON Files (*.json)</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Invalid JSON...</source>
        <translation>Invalid JSON...</translation>
    </message>
    <message>
        <source>Carte 8 sorties (Led)</source>
        <translation>8-output card (Led)</translation>
    </message>
    <message>
        <source>Carte 8 sorties (DMX)</source>
        <translation>8-output card (DMX)</translation>
    </message>
    <message>
        <source>Carte Ambrel DMXIN</source>
        <translation>Ambrel DMXIN card</translation>
    </message>
    <message>
        <source>Calculateur Ethernet</source>
        <translation>Ethernet controller</translation>
    </message>
</context>
<context>
    <name>graphicDialog</name>
    <message>
        <source>Carré</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Re-Lancer</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Canal 9 :</source>
        <translation>Channel 9:</translation>
    </message>
    <message>
        <source>Effet sur Canal :</source>
        <translation>Effect on channel:</translation>
    </message>
    <message>
        <source>Type d&apos;effet :</source>
        <translation>Effect type:</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>Sinus</source>
        <translation>Sine</translation>
    </message>
    <message>
        <source>Aléatoire</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>Ouverture :</source>
        <translation>Opening:</translation>
    </message>
    <message>
        <source>Traversant</source>
        <translation>Across</translation>
    </message>
    <message>
        <source>Rideau</source>
        <translation>Curtain</translation>
    </message>
    <message>
        <source>Valeur DMX :</source>
        <translation>DMX value:</translation>
    </message>
    <message>
        <source>Valeur calculée par rapport aux choix précédents</source>
        <translation>Value computed from the choices above</translation>
    </message>
    <message>
        <source>Valeur 2 :</source>
        <translation>Value 2:</translation>
    </message>
    <message>
        <source>Canal 14 :</source>
        <translation>Channel 14:</translation>
    </message>
    <message>
        <source>Décalage ouverture</source>
        <translation>Opening delay</translation>
    </message>
    <message>
        <source>sens 1</source>
        <translation>direction 1</translation>
    </message>
    <message>
        <source>sens 2</source>
        <translation>direction 2</translation>
    </message>
    <message>
        <source>lent</source>
        <translation>slow</translation>
    </message>
    <message>
        <source>rapide</source>
        <translation>fast</translation>
    </message>
    <message>
        <source>Valeur :</source>
        <translation>Value:</translation>
    </message>
</context>
<context>
    <name>helpDialog</name>
    <message>
        <source>Documentation</source>
        <translation>Documentation</translation>
    </message>
</context>
<context>
    <name>simulation</name>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Sparkles</source>
        <translation>Sparkles</translation>
    </message>
    <message>
        <source>fondu</source>
        <translation>fading</translation>
    </message>
    <message>
        <source>DimmerMix</source>
        <translation>DimmerMix</translation>
    </message>
    <message>
        <source>Parmètres</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Bloquer</source>
        <translation>Hold</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>étoile</source>
        <translation>star</translation>
    </message>
    <message>
        <source>matrice</source>
        <translation>matrix</translation>
    </message>
    <message>
        <source>Total Points :</source>
        <translation>Total points:</translation>
    </message>
    <message>
        <source>Points/ligne</source>
        <translation>Points/line</translation>
    </message>
    <message>
        <source>Lignes</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>Taille</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Forme</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>Rond</source>
        <translation>Round</translation>
    </message>
    <message>
        <source>Carré</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>Espace</source>
        <translation>Spacing</translation>
    </message>
    <message>
        <source>Rotation :</source>
        <translation>Rotation:</translation>
    </message>
    <message>
        <source>Init</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Z:</source>
        <translation>Z:</translation>
    </message>
    <message>
        <source>Image de fond :</source>
        <translation>Background image:</translation>
    </message>
    <message>
        <source>Choisir</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Visu Canal 9</source>
        <translation>Show channel 9</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Master + Slave</source>
        <translation>Master + Slave</translation>
    </message>
    <message>
        <source>Master Pro</source>
        <translation>Master Pro</translation>
    </message>
    <message>
        <source>Image Viewer</source>
        <translation>Image Viewer</translation>
    </message>
    <message>
        <source>Cannot load %1.</source>
        <translation>Cannot load %1.</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
</context>
<context>
    <name>DmxNetworkDialog</name>
    <message>
        <source>DMX sur le réseau</source>
        <translation>DMX over network</translation>
    </message>
    <message>
        <source>Sorties (sACN, Art-Net)</source>
        <translation>Outputs (sACN, Art-Net)</translation>
    </message>
    <message>
        <source>Ajouter sACN</source>
        <translation>Add sACN</translation>
    </message>
    <message>
        <source>Ajouter Art-Net</source>
        <translation>Add Art-Net</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Entrée</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Protocole</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Univers</source>
        <translation>Universe</translation>
    </message>
    <message>
        <source>Rendre le panneau dès que la dernière source s'arrête</source>
        <translation>Give the panel back as soon as the last source stops</translation>
    </message>
    <message>
        <source>Nom de la source</source>
        <translation>Source name</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>Priorité</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Paquets/s</source>
        <translation>Packets/s</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Aperçu</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Aucune</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Destination : « multicast » (sACN), « broadcast » (Art-Net) ou une adresse IPv4</source>
        <translation>Destination: "multicast" (sACN), "broadcast" (Art-Net) or an IPv4 address</translation>
    </message>
    <message>
        <source>DMX sur le réseau...</source>
        <translation>DMX over network...</translation>
    </message>
    <message>
        <source>Reprendre le panneau</source>
        <translation>Take the panel back</translation>
    </message>
    <message>
        <source>Entrée réseau (%1) : plus de source, dernier état gardé</source>
        <translation>Network input (%1): no source left, last look held</translation>
    </message>
    <message>
        <source>Entrée réseau (%1) : %2</source>
        <translation>Network input (%1): %2</translation>
    </message>
    <message>
        <source>source sans nom</source>
        <translation>unnamed source</translation>
    </message>
    <message>
        <source>Sortie %1 : destination « %2 » invalide</source>
        <translation>Output %1: destination "%2" is not valid</translation>
    </message>
    <message>
        <source>Entrée : univers hors limites</source>
        <translation>Input: universe out of range</translation>
    </message>
    <message>
        <source>Interface : une adresse IPv4 est attendue</source>
        <translation>Interface: an IPv4 address is expected</translation>
    </message>
    <message>
        <source>entrée</source>
        <translation>input</translation>
    </message>
    <message>
        <source>échec</source>
        <translation>failing</translation>
    </message>
    <message>
        <source>Nœuds : %1</source>
        <translation>Nodes: %1</translation>
    </message>
    <message>
        <source>oui</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>Pas d'entrée réseau</source>
        <translation>No network input</translation>
    </message>
    <message>
        <source>Port de réception indisponible</source>
        <translation>Receiving port unavailable</translation>
    </message>
    <message>
        <source>En attente d'une source</source>
        <translation>Waiting for a source</translation>
    </message>
    <message>
        <source>Envoi réseau impossible (%1) : %2</source>
        <translation>Network send failed (%1): %2</translation>
    </message>
</context>
</TS>
