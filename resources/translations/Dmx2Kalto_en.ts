<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>MainWindow</name>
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
        <source>Erreur à l'ouverture du fichier : </source>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>forme &lt;b&gt;triangle&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>forme &lt;b&gt;Sinus&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Immédiate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>graphicDialog</name>
    <message>
        <source>Carré</source>
        <translation>Square</translation>
    </message>
</context>
</TS>
